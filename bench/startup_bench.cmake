# Start-up to first painted form: the poller that bench/startup_bench.sh runs
# around the runtime, qmlscene and Chromium. It reads the X display, so it is
# built only where the Xlib headers are.
find_package(X11 QUIET)
if(TARGET X11::X11)
  add_executable(startup_poll "${CMAKE_CURRENT_LIST_DIR}/startup_poll.cpp")
  target_link_libraries(startup_poll PRIVATE X11::X11)
endif()
