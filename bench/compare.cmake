# The compare view at 1920 x 1080 over a burst of four 24-megapixel baseline JPEGs: C, Right, Z and
# a drag to their paint, each beside the full view doing the same for one frame in the same run.
add_executable(bench_compare bench_compare.cpp)
target_link_libraries(bench_compare PRIVATE quillo_fullview Qt6::Widgets)
quillo_target_warnings(bench_compare)
quillo_top_level_executable(bench_compare)

# Not a benchmark: the compare view over a folder's JPEGs as one burst, for a look under Xvfb.
add_executable(compare_look compare_look.cpp)
target_link_libraries(compare_look PRIVATE quillo_fullview Qt6::Widgets)
quillo_target_warnings(compare_look)
quillo_top_level_executable(compare_look)
