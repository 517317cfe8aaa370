# A full repaint of a 1000-element styled form (backgrounds, borders, radii,
# shadows, texts and images) through the scene graph into an off-screen
# surface, beside the same boxes, borders and texts drawn by direct Cairo
# and Pango calls.
find_package(PkgConfig QUIET)
if(TARGET drovana_scenegraph AND PkgConfig_FOUND)
  pkg_check_modules(PANGOCAIRO_PAINT_BENCH QUIET IMPORTED_TARGET pangocairo)
  if(PANGOCAIRO_PAINT_BENCH_FOUND)
    add_executable(paint_bench "${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp")
    target_include_directories(paint_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(paint_bench PRIVATE drovana_scenegraph PkgConfig::PANGOCAIRO_PAINT_BENCH
                          benchmark::benchmark)
  endif()
endif()
