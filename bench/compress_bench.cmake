# Decoding of the basic library's compressed form and of gzip bodies in
# pieces, beside zlib's own calls on the same bytes.
add_executable(compress_bench "${CMAKE_CURRENT_LIST_DIR}/compress_bench.cpp")
target_include_directories(compress_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(compress_bench PRIVATE BBasicLib PkgConfig::ZLIB benchmark::benchmark)
