# SSV text <-> binary dataset conversion, beside Debian's libcsv (libcsv-dev)
# on the same rows and a plain memcpy of the text as the bandwidth ceiling.
find_path(LIBCSV_INCLUDE_DIR csv.h)
find_library(LIBCSV_LIBRARY csv)
if(TARGET drovana_net AND LIBCSV_INCLUDE_DIR AND LIBCSV_LIBRARY)
  add_executable(ssv_bench "${CMAKE_CURRENT_SOURCE_DIR}/ssv_bench.cpp")
  target_include_directories(ssv_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${LIBCSV_INCLUDE_DIR}")
  target_link_libraries(ssv_bench PRIVATE drovana_net "${LIBCSV_LIBRARY}" benchmark::benchmark)
endif()
