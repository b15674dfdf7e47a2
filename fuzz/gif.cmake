# The GIF decoder's fuzz target: a libFuzzer binary in the fuzz preset, a replay test elsewhere,
# and the seed generator (target regen-gif-corpus rewrites corpus/ for review in the diff).
if(QUILLO_FUZZ)
  add_executable(fuzz_gifreader fuzz_gifreader.cpp)
  target_link_libraries(fuzz_gifreader PRIVATE quillo_gif)
  target_link_options(fuzz_gifreader PRIVATE -fsanitize=fuzzer)
  quillo_target_warnings(fuzz_gifreader)
  quillo_top_level_executable(fuzz_gifreader)
endif()

if(QUILLO_TESTS)
  add_executable(replay_gifreader fuzz_gifreader.cpp replay_main.cpp)
  target_link_libraries(replay_gifreader PRIVATE quillo_gif)
  quillo_target_warnings(replay_gifreader)
  add_test(NAME fuzz_replay_gifreader COMMAND replay_gifreader ${CMAKE_CURRENT_SOURCE_DIR}/corpus
                                              ${CMAKE_CURRENT_SOURCE_DIR}/crashers)
  set_tests_properties(fuzz_replay_gifreader PROPERTIES TIMEOUT 120)
endif()

add_executable(make_gif_corpus EXCLUDE_FROM_ALL make_corpus.cpp)
target_include_directories(make_gif_corpus PRIVATE ${PROJECT_SOURCE_DIR})
quillo_target_warnings(make_gif_corpus)
add_custom_target(regen-gif-corpus COMMAND make_gif_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus
                  COMMENT "Writing the GIF seed corpus")
