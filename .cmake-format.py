# The CMake files' format, checked by ./build.sh test as clang-format checks the sources.
with section("format"):
    line_width = 110
    tab_size = 2
    max_subgroups_hwrap = 4
    max_pargs_hwrap = 64
    dangle_parens = False
with section("markup"):
    enable_markup = False
