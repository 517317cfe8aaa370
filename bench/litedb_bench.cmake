# 100,000 rows written and read back through the local-database functions
# of the script object, beside the SQLite C API and the sqlite3 program.
# It reuses the tests' engine fixture, so it builds only with the tests.
if(TARGET BFrameworkLib AND TARGET GTest::gtest)
  find_package(PkgConfig QUIET)
  pkg_check_modules(BENCH_SQLITE QUIET IMPORTED_TARGET sqlite3)
  if(TARGET PkgConfig::BENCH_SQLITE)
    add_executable(litedb_bench "${CMAKE_CURRENT_LIST_DIR}/litedb_bench.cpp")
    target_include_directories(litedb_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(litedb_bench PRIVATE BFrameworkLib drovanalib v8::v8 PkgConfig::BENCH_SQLITE GTest::gtest
                          benchmark::benchmark)
    add_dependencies(litedb_bench drovanaWinRTLib)
  endif()
endif()
