# The settings store's usual work (one object, ten reads; one write) against SQLite called by hand.
add_executable(bench_store bench_store.cpp)
target_link_libraries(bench_store PRIVATE quillo_store benchmark::benchmark SQLite::SQLite3 Qt6::Core)
quillo_target_warnings(bench_store)
quillo_top_level_executable(bench_store)
