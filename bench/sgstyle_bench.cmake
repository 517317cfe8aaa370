# Styling a 1000-node form beside GTK style contexts resolving the same theme.
add_executable(sgstyle_bench "${CMAKE_CURRENT_LIST_DIR}/sgstyle_bench.cpp")
target_compile_definitions(sgstyle_bench PRIVATE DROVANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(sgstyle_bench PRIVATE drovana_scenegraph PkgConfig::GTK3 benchmark::benchmark)
