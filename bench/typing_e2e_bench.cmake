# Typing to the screen: XTEST key presses to changed pixels on the X server,
# the runtime on bench/typing_app/ beside a GtkTextView program (the same
# binary, started with --gtk-peer). Run it under a display:
#   xvfb-run -a build/bin/typing_e2e_bench build/bin/drovana "$PWD"
find_package(X11 QUIET)
find_package(PkgConfig QUIET)
if(TARGET X11::X11 AND TARGET X11::Xtst AND PkgConfig_FOUND)
  pkg_check_modules(GTK3_TYPING_E2E QUIET IMPORTED_TARGET gtk+-3.0)
  if(GTK3_TYPING_E2E_FOUND)
    add_executable(typing_e2e_bench "${CMAKE_CURRENT_LIST_DIR}/typing_e2e_bench.cpp")
    target_link_libraries(typing_e2e_bench PRIVATE X11::X11 X11::Xtst PkgConfig::GTK3_TYPING_E2E)
  endif()
endif()
