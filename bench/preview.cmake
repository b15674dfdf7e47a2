# Key press to the next picture painted, in a real window under X (xvfb-run), after a move and
# after a jump, with decode-ahead and the embedded preview against the same run without them;
# the cache's peak against its budget.
find_package(X11 REQUIRED)
add_executable(bench_preview bench_preview.cpp xprobe.h xprobe.cpp)
target_link_libraries(bench_preview PRIVATE quillo_app X11::X11)
quillo_target_warnings(bench_preview)
quillo_top_level_executable(bench_preview)
