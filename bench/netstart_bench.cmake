# The start across a slow link (bench/netstart_bench.sh): the GTK 3 +
# libsoup 3 program beside the runtime, and the window manager's pinger. The
# peer needs libsoup's headers (scripts/install-bench-deps.sh), the pinger
# Xlib's.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LIBSOUP3 QUIET IMPORTED_TARGET libsoup-3.0)
endif()
if(TARGET PkgConfig::GTK3 AND TARGET PkgConfig::LIBSOUP3)
  add_executable(netstart_gtk_peer "${CMAKE_CURRENT_LIST_DIR}/netstart_gtk_peer.c")
  target_link_libraries(netstart_gtk_peer PRIVATE PkgConfig::GTK3 PkgConfig::LIBSOUP3)
endif()
find_package(X11 QUIET)
if(TARGET X11::X11)
  add_executable(netstart_ping "${CMAKE_CURRENT_LIST_DIR}/netstart_ping.cpp")
  target_link_libraries(netstart_ping PRIVATE X11::X11)
  # The ping as the tests send it.
  target_include_directories(netstart_ping PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
