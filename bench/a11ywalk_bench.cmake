# An assistive-tool walk over a 1,000-element form beside the same walk over
# a GTK 3 window of 1,000 widgets, on a private accessibility bus. Runs under
# a display (xvfb-run -a); needs python3-pyatspi and at-spi2-core.
add_executable(a11ywalk_bench "${CMAKE_CURRENT_LIST_DIR}/a11ywalk_bench.cpp")
target_include_directories(a11ywalk_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_compile_definitions(a11ywalk_bench PRIVATE JX_BENCH_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(a11ywalk_bench PRIVATE drovana_scenegraph PkgConfig::GTK3 benchmark::benchmark)
