# Start-up to the first painted window, as whole processes: the program itself against a
# minimal Qt Widgets program showing one window of the same size, run in turns.
add_executable(bench_startup_quillo ${PROJECT_SOURCE_DIR}/app/quillo.cpp startup_probe.cpp)
target_link_libraries(bench_startup_quillo PRIVATE quillo_app)
quillo_target_warnings(bench_startup_quillo)

add_executable(bench_startup_minimal startup_minimal.cpp startup_probe.cpp)
target_link_libraries(bench_startup_minimal PRIVATE Qt6::Widgets)
quillo_target_warnings(bench_startup_minimal)

add_executable(bench_startup startup_driver.cpp)
target_link_libraries(bench_startup PRIVATE Qt6::Core)
target_compile_definitions(bench_startup PRIVATE QUILLO_STARTUP_PROGRAM="$<TARGET_FILE:bench_startup_quillo>"
                                                 QUILLO_STARTUP_RIVAL="$<TARGET_FILE:bench_startup_minimal>")
add_dependencies(bench_startup bench_startup_quillo bench_startup_minimal)
quillo_target_warnings(bench_startup)
quillo_top_level_executable(bench_startup)
