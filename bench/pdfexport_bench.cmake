# The sample's main form exported as PDF, beside headless Chromium printing
# its HTML twin (installed by scripts/install-bench-deps.sh).
if(TARGET drovana_scenegraph)
  add_executable(pdfexport_bench "${CMAKE_CURRENT_LIST_DIR}/pdfexport_bench.cpp")
  target_include_directories(pdfexport_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_definitions(pdfexport_bench PRIVATE DROVANA_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/examples/sample"
                             DROVANA_BENCH_STARTUP_DIR="${CMAKE_CURRENT_LIST_DIR}/startup")
  target_link_libraries(pdfexport_bench PRIVATE drovana_scenegraph benchmark::benchmark)
endif()
