# A 5 MB document parsed, walked and written back through the script
# object's XML functions, beside the same work in C++ over libxml2.
if(TARGET BFrameworkLib)
  add_executable(xmlbindings_bench "${CMAKE_CURRENT_LIST_DIR}/xmlbindings_bench.cpp")
  target_include_directories(xmlbindings_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(xmlbindings_bench PRIVATE BFrameworkLib drovanalib v8::v8 PkgConfig::LIBXML2
                        benchmark::benchmark)
endif()
