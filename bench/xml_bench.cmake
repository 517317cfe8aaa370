# The SAX iterator beside expat and libxml2's own SAX parser on the same
# document, and document loading beside a plain libxml2 read.
if(TARGET drovana_host)
  add_executable(xml_bench "${CMAKE_CURRENT_LIST_DIR}/xml_bench.cpp")
  target_include_directories(xml_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(xml_bench PRIVATE drovana_host PkgConfig::EXPAT PkgConfig::LIBXML2 benchmark::benchmark)
endif()
