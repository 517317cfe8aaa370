# Outside libraries, as imported targets. scripts/install-deps.sh installs
# all of them.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# pkg-config modules: the target is PkgConfig::<name>.
set(_drovana_pkg_modules
  "CAIRO cairo cairo-ft cairo-pdf cairo-png"
  "FREETYPE freetype2"
  "FONTCONFIG fontconfig"
  "HARFBUZZ harfbuzz"
  "RSVG librsvg-2.0"
  "ICU icu-uc icu-i18n"
  "FRIBIDI fribidi"
  "PNG libpng"
  "JPEG libjpeg"
  "WEBP libwebp libwebpdemux libwebpmux"
  "TIFF libtiff-4"
  "EXPAT expat"
  "SQLITE3 sqlite3"
  "LIBXML2 libxml-2.0"
  "JANSSON jansson"
  "ZLIB zlib"
  "JSONCPP jsoncpp"
  "MINIZIP minizip"
  "GTK3 gtk+-3.0"
  "X11 x11"
  "GTK3_UNIX_PRINT gtk+-unix-print-3.0"
  "CURL libcurl"
  "OPENSSL openssl"
  "UDEV libudev")
foreach(entry IN LISTS _drovana_pkg_modules)
  separate_arguments(entry)
  list(POP_FRONT entry name)
  pkg_check_modules(${name} REQUIRED QUIET IMPORTED_TARGET ${entry})
endforeach()

# giflib ships no pkg-config file.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(giflib::gif INTERFACE IMPORTED)
target_include_directories(giflib::gif SYSTEM INTERFACE "${GIF_INCLUDE_DIR}")
target_link_libraries(giflib::gif INTERFACE "${GIF_LIBRARY}")

# http-parser ships no pkg-config file.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
add_library(http_parser::http_parser INTERFACE IMPORTED)
target_include_directories(http_parser::http_parser SYSTEM INTERFACE "${HTTP_PARSER_INCLUDE_DIR}")
target_link_libraries(http_parser::http_parser INTERFACE "${HTTP_PARSER_LIBRARY}")

# V8 10.2 from libnode108, unpacked into a private prefix. Only that prefix
# is searched: Node.js's own, newer V8 headers must never be picked up.
set(V8_PREFIX "/opt/v8-libnode" CACHE PATH "Prefix into which libnode108 and libnode-dev were unpacked")
find_path(V8_INCLUDE_DIR v8.h
  PATHS "${V8_PREFIX}/usr/include/nodejs/deps/v8/include" NO_DEFAULT_PATH REQUIRED)
find_library(V8_LIBRARY NAMES libnode.so.108 node
  PATHS "${V8_PREFIX}/usr/lib/x86_64-linux-gnu" NO_DEFAULT_PATH REQUIRED)
add_library(v8::v8 INTERFACE IMPORTED)
target_include_directories(v8::v8 SYSTEM INTERFACE "${V8_INCLUDE_DIR}")
target_link_libraries(v8::v8 INTERFACE "${V8_LIBRARY}" Threads::Threads ${CMAKE_DL_LIBS})
get_filename_component(_v8_libdir "${V8_LIBRARY}" DIRECTORY)
# Programs and libraries that use V8 find libnode at run time through this.
set(CMAKE_BUILD_RPATH "${_v8_libdir}")
set(CMAKE_INSTALL_RPATH "$ORIGIN;${_v8_libdir}")

# The checker of desktop entries (desktop-file-utils), which the installer's
# tests run on every shortcut they write.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
