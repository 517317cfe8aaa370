# Compiler settings shared by every target of the project.

# Warnings apply to the project's own code only; outside headers are included
# as system headers by the imported targets of DrovanaDeps.cmake.
add_compile_options(-Wall -Wextra)
if(DROVANA_WERROR)
  # The builds CI runs (scripts/test.sh) turn every warning into an error.
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The lock contracts (basic/jx_threadannotations.h): a guarded member used
  # without its lock, or a function called without the lock it requires.
  add_compile_options(-Wthread-safety)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # V8's headers trip this one in every file that includes them.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
endif()

# Plain `assert` stays on in every configuration: a broken invariant must stop
# the program, not corrupt data.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")

# How much debug information the objects carry: "full" (the default, for
# debugging), "lines" (files and lines for sanitizer reports and backtraces)
# or "none". CI's builds only run the tests and take less: the compiler
# writes far less, and the linker reads far less for each of the many test
# programs that link the core libraries.
set(DROVANA_DEBUG_INFO "full" CACHE STRING "Debug information in the objects: full, lines or none")
set_property(CACHE DROVANA_DEBUG_INFO PROPERTY STRINGS full lines none)
if(NOT DROVANA_DEBUG_INFO STREQUAL "full")
  foreach(_lang C CXX)
    foreach(_config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_${_lang}_FLAGS_${_config} "${CMAKE_${_lang}_FLAGS_${_config}}")
    endforeach()
  endforeach()
  if(DROVANA_DEBUG_INFO STREQUAL "lines")
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      add_compile_options(-gline-tables-only)
    else()
      add_compile_options(-g1)
    endif()
  endif()
endif()

# lld links the large test programs several times faster than the default
# linker; it is used wherever the compiler can reach it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" DROVANA_HAVE_LLD)
if(DROVANA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(DROVANA_SANITIZE OR DROVANA_FUZZ)
  # V8 is built without RTTI, so the vptr check cannot run. The options are
  # given once: a later -fsanitize=undefined would turn the vptr check on
  # again.
  set(_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  if(DROVANA_SANITIZE)
    list(APPEND _san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

if(DROVANA_TSAN)
  if(DROVANA_SANITIZE OR DROVANA_FUZZ)
    message(FATAL_ERROR "DROVANA_TSAN cannot be combined with DROVANA_SANITIZE or DROVANA_FUZZ")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DROVANA_TSAN needs clang: configure with CC=clang CXX=clang++")
  endif()
  # The races between the UI thread, the pre-render thread and the workers.
  # Only the project's code is instrumented: what TSan reports wholly inside
  # the outside libraries is told apart by scripts/tsan-filter.py.
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_tsan})
  add_link_options(${_tsan})
endif()

if(DROVANA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DROVANA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link the
  # libFuzzer driver (see drovana_add_fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A target whose files are compiled by including them into a batch source:
# gcc would warn of each of their classes that holds a type of an unnamed
# namespace, as if a header had declared it.
function(drovana_included_sources target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
