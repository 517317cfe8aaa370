# A chart-like frame on an 800 x 600 canvas through the canvas node, beside
# the same frame drawn by direct Cairo and Pango calls.
find_package(PkgConfig QUIET)
if(TARGET drovana_scenegraph AND PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO_CANVAS_BENCH QUIET IMPORTED_TARGET pangocairo)
  if(PANGOCAIRO_CANVAS_BENCH_FOUND)
    add_executable(canvas_bench "${CMAKE_CURRENT_LIST_DIR}/canvas_bench.cpp")
    target_include_directories(canvas_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(canvas_bench PRIVATE drovana_scenegraph PkgConfig::PANGOCAIRO_CANVAS_BENCH
                          benchmark::benchmark)
  endif()
endif()
