# The batch through the main window (store reads, name search, file operations, list re-read)
# against bare C loops of renameat2, copy_file_range (+ fsync + unlink) over the same files.
add_executable(bench_sort bench_sort.cpp)
target_link_libraries(bench_sort PRIVATE quillo_app benchmark::benchmark)
quillo_target_warnings(bench_sort)
quillo_top_level_executable(bench_sort)
