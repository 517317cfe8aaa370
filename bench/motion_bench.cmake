# The GTK 3 side of bench/motion_bench.sh (repaint at a new size, paced
# animation frames).
if(TARGET PkgConfig::GTK3)
  add_executable(motion_gtk_peer "${CMAKE_CURRENT_LIST_DIR}/motion_gtk_peer.cpp")
  target_link_libraries(motion_gtk_peer PRIVATE PkgConfig::GTK3)
endif()
