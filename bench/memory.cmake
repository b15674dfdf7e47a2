# The main window's peak memory over a folder of huge 16-bit PNGs: opened, first picture shown,
# two Down keys; with the decode memory budget against the same run without it.
find_package(ZLIB REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(bench_memory bench_memory.cpp)
target_link_libraries(bench_memory PRIVATE quillo_app Qt6::Test ZLIB::ZLIB)
quillo_target_warnings(bench_memory)
quillo_top_level_executable(bench_memory)
