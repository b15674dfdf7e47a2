# A mark written (the call to the sidecar renamed into place) against a plain write of the same
# bytes and against exiv2's own open/writeMetadata path; the folder scan of 10,000 JPEGs with
# sidecars against the same folder without.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
add_executable(bench_marks bench_marks.cpp ${PROJECT_SOURCE_DIR}/tests/marks/fixtures.cpp)
target_link_libraries(bench_marks PRIVATE quillo_marks Qt6::Gui benchmark::benchmark PkgConfig::BENCH_EXIV2)
quillo_target_warnings(bench_marks)
quillo_top_level_executable(bench_marks)
