# Listing a folder of 100,000 pictures into the file list, until painted, against plain C
# readdir + fnmatch + sort over the same folder.
add_executable(bench_list bench_list.cpp)
target_link_libraries(bench_list PRIVATE quillo_platform_widgets benchmark::benchmark)
quillo_target_warnings(bench_list)
quillo_top_level_executable(bench_list)
