# Compiling and running a 1 MB script cold beside the same script from its
# code cache (handed over directly, and read back through the cache manager).
if(TARGET drovana_net)
  add_executable(codecache_bench "${CMAKE_CURRENT_LIST_DIR}/codecache_bench.cpp")
  target_include_directories(codecache_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(codecache_bench PRIVATE drovana_net v8::v8 benchmark::benchmark)
endif()
