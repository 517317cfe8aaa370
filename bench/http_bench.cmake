# 200 small files over loopback: loads through the load and comm pools, the
# transactions alone on four threads, libcurl easy calls on four threads and
# libcurl's multi interface, all fetching the same files.
add_executable(http_bench "${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp")
target_include_directories(http_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(http_bench PRIVATE drovana_net PkgConfig::CURL benchmark::benchmark)
