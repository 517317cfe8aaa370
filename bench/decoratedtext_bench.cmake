# Laying out and drawing a 10,000-line decorated text (colour, size and bold
# ranges) into an off-screen surface, beside Pango laying out and drawing
# the same text given as Pango markup in the same font.
find_package(PkgConfig QUIET)
if(TARGET drovana_scenegraph AND PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO_DECORATED_BENCH QUIET IMPORTED_TARGET pangocairo)
  if(PANGOCAIRO_DECORATED_BENCH_FOUND)
    add_executable(decoratedtext_bench "${CMAKE_CURRENT_LIST_DIR}/decoratedtext_bench.cpp")
    target_include_directories(decoratedtext_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(decoratedtext_bench PRIVATE drovana_scenegraph PkgConfig::PANGOCAIRO_DECORATED_BENCH
                          benchmark::benchmark)
  endif()
endif()
