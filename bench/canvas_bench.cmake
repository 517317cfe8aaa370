# A chart-like frame on an 800 x 600 canvas through the canvas node, beside
# the same frame drawn by direct Cairo and Pango calls. Chromium's 2D canvas
# draws it in bench/canvas_chromium.html (bench/canvas_chromium.sh).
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

# The same frame driven from script through the framework plug-in, with a
# flush per frame (the engine set up as the binding tests set it up).
if(TARGET BFrameworkLib AND TARGET GTest::gtest)
  add_executable(canvas_script_bench "${CMAKE_CURRENT_LIST_DIR}/canvas_script_bench.cpp")
  target_include_directories(canvas_script_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(canvas_script_bench PRIVATE BFrameworkLib drovanalib v8::v8 GTest::gtest benchmark::benchmark)
  add_dependencies(canvas_script_bench drovanaWinRTLib)
endif()
