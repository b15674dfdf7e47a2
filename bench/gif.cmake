# GIF decoding against giflib and stb_image, on large animations generated at start-up.
find_package(GIF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_executable(bench_gif bench_gif.cpp)
target_link_libraries(bench_gif PRIVATE quillo_gif benchmark::benchmark GIF::GIF PkgConfig::STB)
quillo_target_warnings(bench_gif)
quillo_top_level_executable(bench_gif)
