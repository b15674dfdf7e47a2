# Focus peaking, histogram and clipping of a 24-megapixel frame fitted to 1920 x 1080, on one
# core, against the plain ways to do the same (a fixed gradient threshold, QImage::pixel).
add_executable(bench_analysis bench_analysis.cpp)
target_link_libraries(bench_analysis PRIVATE quillo_analysis benchmark::benchmark)
quillo_target_warnings(bench_analysis)
quillo_top_level_executable(bench_analysis)
