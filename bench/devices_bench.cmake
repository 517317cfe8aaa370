# Virtual files: reading a large text file line by line beside GLib's data
# input stream (gio-2.0, installed with GTK's development files), and a
# folder listing beside find(1) printing the same fields.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_GIO QUIET IMPORTED_TARGET gio-2.0)
endif()
if(TARGET drovana_devices AND TARGET PkgConfig::BENCH_GIO)
  add_executable(devices_bench "${CMAKE_CURRENT_SOURCE_DIR}/devices_bench.cpp")
  target_include_directories(devices_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(devices_bench PRIVATE drovana_devices PkgConfig::BENCH_GIO benchmark::benchmark Threads::Threads)
endif()
