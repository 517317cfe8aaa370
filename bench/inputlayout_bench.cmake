# Laying out a 1 MB multi-line text (Latin and Hangul, word wrap) in an
# editing engine, and again after a one-character change in its middle,
# beside GtkTextView laying out the same text in the same font. Runs under
# a display (xvfb-run -a).
find_package(PkgConfig QUIET)
if(TARGET drovana_text AND PkgConfig_FOUND)
  pkg_check_modules(GTK3_INPUT_BENCH QUIET IMPORTED_TARGET gtk+-3.0)
  if(GTK3_INPUT_BENCH_FOUND)
    add_executable(inputlayout_bench "${CMAKE_CURRENT_LIST_DIR}/inputlayout_bench.cpp")
    target_include_directories(inputlayout_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(inputlayout_bench PRIVATE drovana_text PkgConfig::GTK3_INPUT_BENCH benchmark::benchmark)
  endif()
endif()
