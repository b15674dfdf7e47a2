# Marks through the main window: a mark key to its sidecar renamed into place (the journal's step
# included) beside the library's write alone; a folder of 10,000 JPEGs listed and all its marks
# known, with sidecars beside the same folder without.
add_executable(bench_markswindow bench_markswindow.cpp ${PROJECT_SOURCE_DIR}/tests/marks/fixtures.cpp)
target_link_libraries(bench_markswindow PRIVATE quillo_app Qt6::Widgets)
quillo_target_warnings(bench_markswindow)
quillo_top_level_executable(bench_markswindow)
