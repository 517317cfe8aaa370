# Pushed records per second from a loopback push server to the script
# callback, beside the raw loopback read of the same bytes.
if(TARGET drovana_net)
  add_executable(push_bench "${CMAKE_CURRENT_LIST_DIR}/push_bench.cpp")
  target_include_directories(push_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(push_bench PRIVATE drovana_net v8::v8 benchmark::benchmark Threads::Threads)
endif()
