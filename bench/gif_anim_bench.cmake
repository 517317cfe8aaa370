# Moving pictures: 100 animated GIFs on one form for 10 seconds, the runtime
# beside a GTK program showing them in a grid of image widgets (the same
# binary, started with --gtk-peer). Run it under a display:
#   xvfb-run -a build/bin/gif_anim_bench build/bin/drovana "$PWD"
find_package(X11 QUIET)
find_package(PkgConfig QUIET)
if(TARGET X11::X11 AND PkgConfig_FOUND)
  pkg_check_modules(GTK3_GIF_BENCH QUIET IMPORTED_TARGET gtk+-3.0)
  if(GTK3_GIF_BENCH_FOUND)
    add_executable(gif_anim_bench "${CMAKE_CURRENT_LIST_DIR}/gif_anim_bench.cpp")
    target_link_libraries(gif_anim_bench PRIVATE X11::X11 PkgConfig::GTK3_GIF_BENCH)
  endif()
endif()
