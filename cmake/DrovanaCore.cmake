# The core library `drovanalib` is made of several subsystem folders. Each
# folder builds a static library of position-independent code,
#
#   drovana_add_core_library(<name> SOURCES <files...> [LIBS <targets...>])
#       -> target drovana_<name>, linked PUBLIC with LIBS
#
# and drovana_make_core_library() then links them all, whole, into the
# shared library. Unit tests link the static library of their folder (which
# brings its dependencies along); programs and plug-ins link drovanalib. A
# program never links both, or it would hold two copies of global state.

# Layering. A folder under src/ includes only its own headers and those of
# the folders below it:
#
#   memalloc < basic < port < render < sysutil < css < host < net
#     < sysutil/platform < text < scenegraph < window < {plugins, devices}
#     < bindings < launcher
#
# `text` may include render, css and host but not net; plugins and devices
# sit side by side and include neither the other. The plug-in library
# lib/drovanawinrtlib stands beside launcher (it includes bindings, not
# launcher); the installer uses only memalloc, basic and port. A call back
# up goes through a small interface that the lower folder owns (as
# sysutil/jx_platformlink.h does), or a forward declaration of a pointer it
# only holds.
#
# The build enforces it: includes are written "folder/file.h", and no target
# sees src/ as a whole. Each library exports an include root of its own in
# the build tree that holds one link, <folder> -> src/<folder>, so a library
# sees its own folder and the folders of the libraries it links (and what
# they link), and an include that runs upward does not compile. LIBS of a
# core library therefore names the libraries whose headers it includes.
# A sub-folder with a CMakeLists.txt of its own (sysutil/platform,
# port/webkit) is a library of its own: its parent's root links the
# parent's files one by one and leaves it out, so it is seen only through
# its own root. The shared library drovanalib exports no root: a program
# or plug-in linking it names the folders it includes.

# Makes (at configure time) the include root of one src/ folder and returns
# its path in <out>.
function(drovana_folder_include_root folder out)
  set(root "${PROJECT_BINARY_DIR}/include-roots/${folder}")
  set(source "${PROJECT_SOURCE_DIR}/src/${folder}")
  set(link "${root}/${folder}")
  # A file added to or taken from the folder makes the build configure
  # again, so that a root of single links stays complete.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${source}" "${source}/*")
  set(nested OFF)
  foreach(entry IN LISTS entries)
    if(EXISTS "${source}/${entry}/CMakeLists.txt")
      set(nested ON)
    endif()
  endforeach()
  # A nested folder (sysutil/platform) needs the parents of its link.
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT nested)
    if(NOT IS_SYMLINK "${link}")
      file(REMOVE_RECURSE "${link}")
      file(CREATE_LINK "${source}" "${link}" SYMBOLIC)
    endif()
  else()
    if(IS_SYMLINK "${link}")
      file(REMOVE "${link}")
    endif()
    file(MAKE_DIRECTORY "${link}")
    file(GLOB stale LIST_DIRECTORIES true RELATIVE "${link}" "${link}/*")
    foreach(entry IN LISTS stale)
      if(NOT entry IN_LIST entries OR EXISTS "${source}/${entry}/CMakeLists.txt")
        file(REMOVE "${link}/${entry}")
      endif()
    endforeach()
    foreach(entry IN LISTS entries)
      if(NOT EXISTS "${source}/${entry}/CMakeLists.txt" AND NOT IS_SYMLINK "${link}/${entry}")
        file(CREATE_LINK "${source}/${entry}" "${link}/${entry}" SYMBOLIC)
      endif()
    endforeach()
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# Gives <target> the include roots of the folders, PUBLIC or PRIVATE.
function(drovana_target_folder_includes target scope)
  foreach(folder IN LISTS ARGN)
    drovana_folder_include_root(${folder} root)
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()

# With DROVANA_UNITY, <target>'s files are compiled a batch at a time: each
# batch is one generated source that includes them. Parsing the headers
# (V8's, GTK's, the standard library's) was most of the time of compiling a
# file, and a batch parses them once. Developer builds keep one object per
# file, which the compiler cache serves when a file is unchanged.
# A file that cannot share a batch with others sets the source property
# SKIP_UNITY_BUILD_INCLUSION, with a comment why.
function(drovana_unity target)
  if(DROVANA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DROVANA_UNITY_BATCH})
    drovana_included_sources(${target})
  endif()
endfunction()

function(drovana_add_core_library name)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  add_library(drovana_${name} STATIC ${C_SOURCES})
  drovana_unity(drovana_${name})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  drovana_target_folder_includes(drovana_${name} PUBLIC "${folder}")
  target_link_libraries(drovana_${name} PUBLIC ${C_LIBS})
  set_property(GLOBAL APPEND PROPERTY DROVANA_CORE_PARTS drovana_${name})
  set_property(GLOBAL APPEND PROPERTY DROVANA_CORE_LIBS ${C_LIBS})
endfunction()

# The shared library takes the object files of every part once, and links
# what the parts link, except the parts themselves.
function(drovana_make_core_library)
  get_property(parts GLOBAL PROPERTY DROVANA_CORE_PARTS)
  get_property(libs GLOBAL PROPERTY DROVANA_CORE_LIBS)
  if(NOT parts)
    return()
  endif()
  add_library(drovanalib SHARED "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  foreach(part IN LISTS parts)
    target_sources(drovanalib PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  list(REMOVE_DUPLICATES libs)
  list(REMOVE_ITEM libs ${parts})
  target_link_libraries(drovanalib PUBLIC ${libs})
  # The library's calls and virtual tables bind to its own functions when it
  # is linked: thousands fewer symbol look-ups each time a program loads it,
  # and no lazy binding on the first call of each. Data stays shared with
  # the programs and plug-ins that link it.
  target_link_options(drovanalib PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

# Registers one test program per "*_test.cpp" file of the calling folder,
# each linked with LIBS (whose folders are the headers it sees) and built
# after the targets DEPENDS. Files named "*_gui_test.cpp" need a display.
# With DROVANA_TEST_GROUPS the files are compiled together into a few
# programs instead, one CTest test per file as before (see
# drovana_add_test_groups).
#
# With DROVANA_PCH and clang the test header and the standard headers (and
# V8's, when the folder links it) are compiled once per folder and reused by
# each of its test programs: parsing them was most of the time of compiling a
# test. (gcc's precompiled headers took about as long to load as the headers
# took to parse, and making one per folder cost the rest.)
function(drovana_add_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS;DEPENDS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(NOT files OR NOT DROVANA_TESTS)
    return()
  endif()
  set(pch OFF)
  if(DROVANA_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(pch ON)
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(donor "")
  if(pch)
    string(MAKE_C_IDENTIFIER "tests_${folder}_pch" donor)
    drovana_add_test_pch(${donor} LIBS ${F_LIBS})
  endif()
  if(DROVANA_TEST_GROUPS)
    string(MAKE_C_IDENTIFIER "${folder}" prefix)
    drovana_add_test_groups(${prefix} files FILES ${files} LIBS ${F_LIBS} DEPENDS ${F_DEPENDS} PCH ${donor})
  endif()
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME_WE)
    if(name MATCHES "_gui_test$")
      drovana_add_test(${name} SOURCES "${file}" LIBS ${F_LIBS} DISPLAY)
    else()
      drovana_add_test(${name} SOURCES "${file}" LIBS ${F_LIBS})
    endif()
    if(pch)
      target_precompile_headers(${name} REUSE_FROM ${donor})
    endif()
    if(F_DEPENDS)
      add_dependencies(${name} ${F_DEPENDS})
    endif()
  endforeach()
endfunction()

# The precompiled headers that the test programs linking LIBS reuse. A
# precompiled header is only valid with the flags it was made with, so it is
# made with those of a test program: the same usage requirements and -fPIE.
function(drovana_add_test_pch donor)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  add_library(${donor} OBJECT "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${donor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${DROVANA_TEST_COMPILE_OPTIONS})
  target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gtest_main ${P_LIBS})
  target_include_directories(${donor} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  set(headers <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstring> <filesystem> <fstream> <functional>
    <memory> <mutex> <sstream> <string> <thread> <vector>)
  if("v8::v8" IN_LIST P_LIBS)
    list(APPEND headers <v8.h>)
  endif()
  target_precompile_headers(${donor} PRIVATE ${headers})
endfunction()
