# One send (a digit key: the move, the list brought up to date, the selection on the next file)
# in a folder of 100,000 files against the same send in a folder of 100; the full re-read the
# window did before as the rival, on the same folders.
add_executable(bench_send bench_send.cpp)
target_link_libraries(bench_send PRIVATE quillo_app)
quillo_target_warnings(bench_send)
quillo_top_level_executable(bench_send)
