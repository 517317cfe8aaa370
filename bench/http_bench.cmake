# 200 small files over loopback: the HTTP transactions on four worker
# threads beside libcurl's multi interface fetching the same files.
add_executable(http_bench "${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp")
target_include_directories(http_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(http_bench PRIVATE drovana_net PkgConfig::CURL benchmark::benchmark)
