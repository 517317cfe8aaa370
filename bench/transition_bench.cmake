# Frames of a full-window (1280 x 720) transition of each kind, composed
# from two snapshots, beside the same composition by direct Cairo calls
# (pixman's projective transforms for flip and cube); and the cost of
# presenting a full frame to a window under the X server.
find_package(PkgConfig QUIET)
if(TARGET drovana_scenegraph AND PkgConfig_FOUND)
  pkg_check_modules(TRANSITION_BENCH_CAIRO QUIET IMPORTED_TARGET cairo pixman-1)
  if(TRANSITION_BENCH_CAIRO_FOUND)
    add_executable(transition_bench "${CMAKE_CURRENT_LIST_DIR}/transition_bench.cpp")
    target_include_directories(transition_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(transition_bench PRIVATE drovana_scenegraph PkgConfig::TRANSITION_BENCH_CAIRO
                          benchmark::benchmark)
  endif()
endif()
