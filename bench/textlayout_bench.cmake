# Laying out 10,000 distinct right-to-left paragraphs through the editing
# faces' text layouts, warm and cold, beside Pango laying out the same
# paragraphs in the same font.
find_package(PkgConfig QUIET)
if(TARGET drovana_text AND PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO_LAYOUT_BENCH QUIET IMPORTED_TARGET pangocairo)
  if(PANGOCAIRO_LAYOUT_BENCH_FOUND)
    add_executable(textlayout_bench "${CMAKE_CURRENT_LIST_DIR}/textlayout_bench.cpp")
    target_include_directories(textlayout_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(textlayout_bench PRIVATE drovana_text PkgConfig::PANGOCAIRO_LAYOUT_BENCH benchmark::benchmark)
  endif()
endif()
