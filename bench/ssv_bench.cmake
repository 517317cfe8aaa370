# SSV text <-> binary dataset conversion, beside Debian's libcsv (libcsv-dev)
# and libfccp (libfccp-dev, header-only) on the same rows and a plain memcpy
# of the text as the bandwidth ceiling.
find_path(LIBCSV_INCLUDE_DIR csv.h)
find_library(LIBCSV_LIBRARY csv)
find_path(LIBFCCP_INCLUDE_DIR libfccp/csv.h)
if(TARGET drovana_net AND LIBCSV_INCLUDE_DIR AND LIBCSV_LIBRARY AND LIBFCCP_INCLUDE_DIR)
  add_executable(ssv_bench "${CMAKE_CURRENT_SOURCE_DIR}/ssv_bench.cpp")
  target_include_directories(ssv_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${LIBCSV_INCLUDE_DIR}"
                                               "${LIBFCCP_INCLUDE_DIR}")
  target_link_libraries(ssv_bench PRIVATE drovana_net "${LIBCSV_LIBRARY}" benchmark::benchmark Threads::Threads)
  # libfccp's error path copies file names with strncpy, which gcc warns of
  # where the header's code is inlined into ours.
  target_compile_options(ssv_bench PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-truncation>)
endif()
