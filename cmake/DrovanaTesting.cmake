# Helpers for tests, fuzz targets and benchmarks.
#
#   drovana_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                    [DISPLAY])
#       One GoogleTest program, registered as one CTest test. DISPLAY marks a
#       test that needs an X display: it runs under `xvfb-run -a` when no
#       display is set. Label "e2e" marks end-to-end tests, which the
#       sanitizer build neither builds nor runs. A test sees the headers of
#       the folders it links.
#
#   drovana_add_fuzzer(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <dir>])
#       A libFuzzer target, built only with DROVANA_FUZZ=ON. The custom target
#       `fuzzers` builds them all; scripts/fuzz.sh runs them within one time
#       budget. A DROVANA_FUZZ build with DROVANA_SANITIZE (the CI's clang
#       build) holds the unit tests as well, so one build runs both.

find_package(GTest REQUIRED)

# The test programs' own code is compiled without optimisation: what they
# test is the project's libraries, compiled as the build type says, and
# optimising the test code (mostly the test framework's expanded macros)
# took a sixth to a third of the time of compiling a test.
set(DROVANA_TEST_COMPILE_OPTIONS -O0)

function(drovana_add_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT DROVANA_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  foreach(source IN LISTS T_SOURCES)
    # Only the test's own files: a library file compiled into a test keeps
    # the build type's optimisation.
    if(source MATCHES "_test\\.cpp$")
      set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS ${DROVANA_TEST_COMPILE_OPTIONS})
    endif()
  endforeach()
  set(cmd $<TARGET_FILE:${name}>)
  if(T_DISPLAY AND NOT DEFINED ENV{DISPLAY})
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
      set(cmd ${XVFB_RUN} -a $<TARGET_FILE:${name}>)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(DROVANA_SANITIZE)
    # (EVAL: a deferred call reads its arguments when it runs.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL drovana_skip_unrun_test [[${name}]])")
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "DROVANA_SOURCE_DIR=${PROJECT_SOURCE_DIR};DROVANA_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt")
endfunction()

# The sanitizer build's test run leaves out the end-to-end tests, so that
# build does not build them either: once the folder's CMakeLists.txt has
# given the test its labels, a test labelled "e2e" leaves the default target.
function(drovana_skip_unrun_test name)
  get_test_property(${name} LABELS labels)
  if("e2e" IN_LIST labels)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

if(DROVANA_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

function(drovana_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT DROVANA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  add_dependencies(fuzzers ${name})
  if(F_CORPUS)
    set_property(GLOBAL APPEND PROPERTY DROVANA_FUZZ_LIST "${name}=${F_CORPUS}")
  else()
    set_property(GLOBAL APPEND PROPERTY DROVANA_FUZZ_LIST "${name}=")
  endif()
endfunction()
