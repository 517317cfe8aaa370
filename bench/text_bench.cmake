# Measuring a 10,000-line text of Latin, Hangul and Arabic wrapped in a
# box, with and without the shaped-run cache, beside Pango laying out the
# same text in the same font.
find_package(PkgConfig QUIET)
if(TARGET drovana_text AND PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO_BENCH QUIET IMPORTED_TARGET pangocairo)
  if(PANGOCAIRO_BENCH_FOUND)
    add_executable(text_bench "${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp")
    target_include_directories(text_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(text_bench PRIVATE drovana_text PkgConfig::PANGOCAIRO_BENCH benchmark::benchmark)
  endif()
endif()
