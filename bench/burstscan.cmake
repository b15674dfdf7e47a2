# The main window's burst scan: the re-scan after a send, which keeps what it read of unchanged
# files, against a fresh scanner reading every header again.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_BURSTSCAN_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
add_executable(bench_burstscan bench_burstscan.cpp)
target_link_libraries(bench_burstscan PRIVATE quillo_app Qt6::Test PkgConfig::BENCH_BURSTSCAN_EXIV2)
quillo_target_warnings(bench_burstscan)
quillo_top_level_executable(bench_burstscan)
