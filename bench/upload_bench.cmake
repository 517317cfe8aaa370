# A 512 MB multipart upload to a loopback server: the runtime's streamed
# upload beside the curl program's form upload, time and peak memory.
add_executable(upload_bench "${CMAKE_CURRENT_LIST_DIR}/upload_bench.cpp")
target_include_directories(upload_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(upload_bench PRIVATE drovana_net benchmark::benchmark)
