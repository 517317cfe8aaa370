# Script calling a method of a plug-in object (three arguments of mixed
# kinds and a result) on the tests' dispatch object with a type
# description, beside the same native method through JavaScriptCore's
# GObject class API and through a plain V8 function (the floor); and the
# same call on the tests' NPAPI plug-in's scriptable object and, typed by
# its description, on the tests' ActiveX control.
pkg_check_modules(BENCH_JSC IMPORTED_TARGET javascriptcoregtk-4.1)
if(TARGET BFrameworkLib AND BENCH_JSC_FOUND)
  add_executable(pluginobject_bench "${CMAKE_CURRENT_LIST_DIR}/pluginobject_bench.cpp")
  target_include_directories(pluginobject_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(pluginobject_bench PRIVATE BFrameworkLib drovanalib v8::v8 PkgConfig::BENCH_JSC
                        benchmark::benchmark)
  # The NPAPI row loads the tests' plug-in (built here when the tests are not).
  if(NOT TARGET jx_test_npapi)
    add_library(jx_test_npapi MODULE "${PROJECT_SOURCE_DIR}/tests/plugins/npapi/test_npapi_plugin.cpp")
    target_include_directories(jx_test_npapi PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests/plugins")
    target_link_libraries(jx_test_npapi PRIVATE PkgConfig::CAIRO PkgConfig::GTK3)
    set_target_properties(jx_test_npapi PROPERTIES CXX_VISIBILITY_PRESET hidden)
  endif()
  add_dependencies(pluginobject_bench jx_test_npapi)
  target_compile_definitions(pluginobject_bench PRIVATE JX_TEST_NPAPI="$<TARGET_FILE:jx_test_npapi>")
  # The typed call's row hosts the tests' control, with its type
  # description beside it (built here when the tests are not).
  if(NOT TARGET axtest_component)
    add_library(axtest_component MODULE "${PROJECT_SOURCE_DIR}/tests/plugins/axtest_component.cpp"
      "${PROJECT_SOURCE_DIR}/src/port/jx_port_com.cpp" "${PROJECT_SOURCE_DIR}/src/port/jx_port_oleiids.cpp")
    target_include_directories(axtest_component PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(axtest_component PRIVATE BMemLib BBasicLib PkgConfig::CAIRO)
    set_target_properties(axtest_component PROPERTIES OUTPUT_NAME jxaxtest)
    add_custom_command(TARGET axtest_component POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy
      "${PROJECT_SOURCE_DIR}/tests/plugins/axtest_component.tlb" $<TARGET_FILE_DIR:axtest_component>/libjxaxtest.tlb)
  endif()
  add_dependencies(pluginobject_bench axtest_component)
  target_compile_definitions(pluginobject_bench PRIVATE AXTEST_LIB="$<TARGET_FILE:axtest_component>")
endif()
