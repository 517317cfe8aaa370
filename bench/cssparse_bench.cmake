# The style-sheet parser beside GTK's CSS provider and lightningcss (installed
# into the build by scripts/install-bench-deps.sh), on the CSS tests' theme.
add_executable(cssparse_bench "${CMAKE_CURRENT_LIST_DIR}/cssparse_bench.cpp")
target_compile_definitions(cssparse_bench PRIVATE DROVANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  DROVANA_BENCH_DEPS_DIR="${CMAKE_BINARY_DIR}/bench-deps")
target_link_libraries(cssparse_bench PRIVATE drovana_css PkgConfig::GTK3 benchmark::benchmark)
