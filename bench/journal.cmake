# A send with its journal record against the same send without it, in the same run.
add_executable(bench_journal bench_journal.cpp)
target_link_libraries(bench_journal PRIVATE quillo_app benchmark::benchmark)
quillo_target_warnings(bench_journal)
quillo_top_level_executable(bench_journal)
