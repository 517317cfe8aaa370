# WebSocket echo over loopback: the runtime's client beside a libwebsockets
# client (Debian's libwebsockets-dev, from scripts/install-bench-deps.sh).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_LWS QUIET IMPORTED_TARGET libwebsockets)
endif()
if(TARGET drovana_net AND TARGET PkgConfig::BENCH_LWS)
  add_executable(websocket_bench "${CMAKE_CURRENT_LIST_DIR}/websocket_bench.cpp")
  target_include_directories(websocket_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(websocket_bench PRIVATE drovana_net PkgConfig::BENCH_LWS benchmark::benchmark Threads::Threads)
endif()

# 256 MB through the TCP client's socket beside socat (from the same script).
add_executable(tcpclient_bench "${CMAKE_CURRENT_LIST_DIR}/tcpclient_bench.cpp")
target_include_directories(tcpclient_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(tcpclient_bench PRIVATE BBasicLib benchmark::benchmark Threads::Threads)
