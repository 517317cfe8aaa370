# Script calling a method of a plug-in object (three arguments of mixed
# kinds and a result) on the tests' dispatch object with a type
# description, beside the same native method through JavaScriptCore's
# GObject class API and through a plain V8 function (the floor).
pkg_check_modules(BENCH_JSC IMPORTED_TARGET javascriptcoregtk-4.1)
if(TARGET BFrameworkLib AND BENCH_JSC_FOUND)
  add_executable(pluginobject_bench "${CMAKE_CURRENT_LIST_DIR}/pluginobject_bench.cpp")
  target_include_directories(pluginobject_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(pluginobject_bench PRIVATE BFrameworkLib drovanalib v8::v8 PkgConfig::BENCH_JSC
                        benchmark::benchmark)
endif()
