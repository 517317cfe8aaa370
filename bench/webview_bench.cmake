# A web view in a form beside a minimal WebKitGTK program (a window, a web
# view, the same page, evaluate_javascript) in the same run: time from
# making the element to the page's first frame on the display, and a
# waiting script call's round trip. Runs under a display (xvfb-run -a).
pkg_check_modules(BENCH_WEBKIT2GTK IMPORTED_TARGET webkit2gtk-4.1)
if(BENCH_WEBKIT2GTK_FOUND)
  add_executable(webview_bench "${CMAKE_CURRENT_LIST_DIR}/webview_bench.cpp"
    "${PROJECT_SOURCE_DIR}/src/lib/drovanawinrtlib/jx_webview.cpp"
    "${PROJECT_SOURCE_DIR}/src/lib/drovanawinrtlib/jx_webviewinstall.cpp")
  target_include_directories(webview_bench PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(webview_bench PRIVATE drovanalib v8::v8 PkgConfig::JANSSON PkgConfig::BENCH_WEBKIT2GTK
    benchmark::benchmark)
  if(TARGET drovanawebkit)
    add_dependencies(webview_bench drovanawebkit)
  endif()
endif()
