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

function(drovana_add_core_library name)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  add_library(drovana_${name} STATIC ${C_SOURCES})
  target_include_directories(drovana_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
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
  target_include_directories(drovanalib PUBLIC "${PROJECT_SOURCE_DIR}/src")
  foreach(part IN LISTS parts)
    target_sources(drovanalib PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  list(REMOVE_DUPLICATES libs)
  list(REMOVE_ITEM libs ${parts})
  target_link_libraries(drovanalib PUBLIC ${libs})
endfunction()

# Registers one test program per "*_test.cpp" file of the calling folder,
# each linked with LIBS. Files named "*_gui_test.cpp" need a display.
function(drovana_add_folder_tests)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME_WE)
    if(name MATCHES "_gui_test$")
      drovana_add_test(${name} SOURCES "${file}" LIBS ${F_LIBS} DISPLAY)
    else()
      drovana_add_test(${name} SOURCES "${file}" LIBS ${F_LIBS})
    endif()
  endforeach()
endfunction()
