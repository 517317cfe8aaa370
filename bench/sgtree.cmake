# Building a long list in one container and repainting it: appends,
# inserts, one scroll step and the repaint after one change, at sizes ten
# times apart, so the ratios between sizes show how the cost grows.
find_package(PkgConfig QUIET)
if(TARGET drovana_scenegraph)
  add_executable(sgtree_bench "${CMAKE_CURRENT_LIST_DIR}/sgtree_bench.cpp")
  target_include_directories(sgtree_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(sgtree_bench PRIVATE drovana_scenegraph benchmark::benchmark)
endif()
