# The log manager's destroy while many threads log.
add_executable(logmanager_bench "${CMAKE_CURRENT_LIST_DIR}/logmanager_bench.cpp")
target_link_libraries(logmanager_bench PRIVATE drovana_host benchmark::benchmark Threads::Threads)
