# Raw-image stretching (bilinear and nine-slice) against Cairo's own scaled
# paint with the bilinear filter, on a 1920 x 1080 image.
if(TARGET drovana_render)
  add_executable(raster_bench "${CMAKE_CURRENT_LIST_DIR}/raster_bench.cpp")
  target_include_directories(raster_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(raster_bench PRIVATE drovana_render benchmark::benchmark)
endif()
