# The stretched preview of 24-megapixel camera JPEGs (baseline and progressive), from
# FileListBoxClick to the picture ready in the box, against QImageReader with setScaledSize and a
# full-size decode followed by the same scaling; and the peak extra memory of one preview.
add_executable(bench_jpeg bench_jpeg.cpp)
target_link_libraries(bench_jpeg PRIVATE quillo_app benchmark::benchmark)
quillo_target_warnings(bench_jpeg)
quillo_top_level_executable(bench_jpeg)
