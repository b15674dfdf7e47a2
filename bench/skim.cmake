# A held arrow key (84 synthetic auto-repeat presses, 33 ms apart) in the main window's preview
# and in the full view over 24-megapixel JPEGs with and without an embedded preview: presses
# painted and release to full picture, quick skimming beside each press asked in full.
add_executable(bench_skim bench_skim.cpp)
target_link_libraries(bench_skim PRIVATE quillo_app Qt6::Widgets)
quillo_target_warnings(bench_skim)
quillo_top_level_executable(bench_skim)
