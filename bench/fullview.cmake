# The full view at 1920 x 1080 over 24-megapixel baseline JPEGs: key press (a send that moves the
# file) to the next picture painted, one key a second, with decode-ahead and, as its rival in the
# same run, without.
add_executable(bench_fullview bench_fullview.cpp)
target_link_libraries(bench_fullview PRIVATE quillo_app Qt6::Widgets)
quillo_target_warnings(bench_fullview)
quillo_top_level_executable(bench_fullview)
