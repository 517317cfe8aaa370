# Typing latency: characters typed one at a time into the middle of a 1 MB
# multi-line text, from the key message to the published draw record, beside
# GtkTextView taking the same key presses (layout validated after each).
# Runs under a display (xvfb-run -a).
find_package(PkgConfig QUIET)
if(TARGET drovana_text AND PkgConfig_FOUND)
  pkg_check_modules(GTK3_TYPING_BENCH QUIET IMPORTED_TARGET gtk+-3.0)
  if(GTK3_TYPING_BENCH_FOUND)
    add_executable(typing_bench "${CMAKE_CURRENT_LIST_DIR}/typing_bench.cpp")
    target_include_directories(typing_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(typing_bench PRIVATE drovana_text PkgConfig::GTK3_TYPING_BENCH benchmark::benchmark)
  endif()
endif()
