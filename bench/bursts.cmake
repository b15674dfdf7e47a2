# The sharpness score against the half-size decode it comes from, and `quillo --bursts` against
# `djpeg -scale 1/2` (libjpeg-turbo-progs) over the same folder of 24-megapixel JPEGs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
add_executable(bench_bursts bench_bursts.cpp)
target_link_libraries(bench_bursts PRIVATE quillo_analysis quillo_pictures PkgConfig::BENCH_EXIV2)
target_compile_definitions(bench_bursts PRIVATE QUILLO_BINARY="$<TARGET_FILE:quillo>")
add_dependencies(bench_bursts quillo)
quillo_target_warnings(bench_bursts)
quillo_top_level_executable(bench_bursts)
