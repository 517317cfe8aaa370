# A form's slide between two pages as the display shows it, alone and with
# the second page's web view made during the slide or after it. Runs under
# a display (xvfb-run -a); bench/slide_webview_bench.sh builds it (it is not
# part of the default build) and runs it on two busy cores.
pkg_check_modules(SLIDE_BENCH_GTK IMPORTED_TARGET gtk+-3.0)
if(SLIDE_BENCH_GTK_FOUND AND TARGET drovanawebkit)
  add_executable(slide_webview_bench "${CMAKE_CURRENT_LIST_DIR}/slide_webview_bench.cpp"
    "${PROJECT_SOURCE_DIR}/src/lib/drovanawinrtlib/jx_webview.cpp"
    "${PROJECT_SOURCE_DIR}/src/lib/drovanawinrtlib/jx_webviewinstall.cpp")
  target_include_directories(slide_webview_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(slide_webview_bench PRIVATE drovanalib v8::v8 PkgConfig::JANSSON PkgConfig::SLIDE_BENCH_GTK
    benchmark::benchmark)
  add_dependencies(slide_webview_bench drovanawebkit)
  set_target_properties(slide_webview_bench PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
