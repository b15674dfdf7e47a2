# The picture loader's fuzz target (every kind, recognised by content): a libFuzzer binary in the
# fuzz preset, a replay test over pictures-corpus/ and pictures-crashers/ elsewhere.
if(QUILLO_FUZZ)
  add_executable(fuzz_pictures fuzz_pictures.cpp)
  target_link_libraries(fuzz_pictures PRIVATE quillo_pictures)
  target_link_options(fuzz_pictures PRIVATE -fsanitize=fuzzer)
  quillo_target_warnings(fuzz_pictures)
  quillo_top_level_executable(fuzz_pictures)
endif()

if(QUILLO_TESTS)
  add_executable(replay_pictures fuzz_pictures.cpp replay_main.cpp)
  target_link_libraries(replay_pictures PRIVATE quillo_pictures)
  quillo_target_warnings(replay_pictures)
  add_test(NAME fuzz_replay_pictures COMMAND replay_pictures ${CMAKE_CURRENT_SOURCE_DIR}/pictures-corpus
                                             ${CMAKE_CURRENT_SOURCE_DIR}/pictures-crashers)
  set_tests_properties(fuzz_replay_pictures PROPERTIES TIMEOUT 120)
endif()
