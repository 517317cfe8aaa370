# PNG and JPEG decoding and encoding of a 1920 x 1080 picture: the image
# loader beside gdk-pixbuf.
if(TARGET drovana_render)
  pkg_check_modules(GDK_PIXBUF QUIET IMPORTED_TARGET gdk-pixbuf-2.0)
  if(GDK_PIXBUF_FOUND)
    add_executable(image_codec_bench "${CMAKE_CURRENT_LIST_DIR}/image_codec_bench.cpp")
    target_include_directories(image_codec_bench PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(image_codec_bench PRIVATE drovana_render PkgConfig::GDK_PIXBUF benchmark::benchmark)
  endif()
endif()
