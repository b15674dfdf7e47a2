# Every picture format shown in the preview box, against each format's own library in the same
# run, on 24-megapixel files the benchmark encodes at start-up.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FORMATS REQUIRED IMPORTED_TARGET libwebp libwebpdemux libheif libavif libjxl
                  libjxl_threads libraw_r)
add_executable(bench_formats bench_formats.cpp)
target_link_libraries(bench_formats PRIVATE quillo_pictures benchmark::benchmark PkgConfig::BENCH_FORMATS
                                            JPEG::JPEG)
quillo_target_warnings(bench_formats)
quillo_top_level_executable(bench_formats)
