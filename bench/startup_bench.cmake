# Start-up to first painted form: the poller that bench/startup_bench.sh runs
# around the runtime, qmlscene, Chromium and the minimal GTK program. It reads the X display, so it is
# built only where the Xlib headers (and those of its shared-memory
# extension) are.
find_package(X11 QUIET)
if(TARGET X11::X11 AND TARGET X11::Xext)
  add_executable(startup_poll "${CMAKE_CURRENT_LIST_DIR}/startup_poll.cpp")
  target_link_libraries(startup_poll PRIVATE X11::X11 X11::Xext)
endif()

# The floor side: a minimal GTK 3 program that opens one window and paints
# one rectangle with Cairo.
if(TARGET PkgConfig::GTK3)
  add_executable(startup_gtk_floor "${CMAKE_CURRENT_LIST_DIR}/startup_gtk_floor.cpp")
  target_link_libraries(startup_gtk_floor PRIVATE PkgConfig::GTK3)
endif()
