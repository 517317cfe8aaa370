# Helpers for tests, fuzz targets and benchmarks.
#
#   drovana_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                    [DISPLAY])
#       One GoogleTest program, registered as one CTest test. DISPLAY marks a
#       test that needs an X display: it runs under `xvfb-run -a` when no
#       display is set. Label "e2e" marks end-to-end tests. A test sees the
#       headers of the folders it links. Tests that start threads are listed
#       in DROVANA_THREAD_TESTS below.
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
  set(display "")
  if(T_DISPLAY)
    set(display DISPLAY)
  endif()
  drovana_register_test(${name} ${name} ${display} LABELS ${T_LABELS})
endfunction()

# Registers CTest test <name>, which runs program <target> with ARGS.
function(drovana_register_test name target)
  cmake_parse_arguments(R "DISPLAY" "" "ARGS;LABELS" ${ARGN})
  set(cmd $<TARGET_FILE:${target}>)
  if(R_DISPLAY AND NOT DEFINED ENV{DISPLAY})
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
      set(cmd ${XVFB_RUN} -a $<TARGET_FILE:${target}>)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${cmd} ${R_ARGS})
  if(DROVANA_TSAN)
    drovana_thread_test(${name} ${target})
  endif()
  # The toolkit's programs that tests start type through its plain input
  # method, whatever the desktop's is (a desktop input method's module
  # writes in the user's configuration folder and takes the keys); a test
  # about input methods names its own.
  # A test that hangs is stopped, with what it wrote so far, long after the
  # slowest run of any test on a busy two-core machine under the sanitizers
  # (about a minute and a half), instead of holding up the whole run.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600
    LABELS "${R_LABELS}"
    ENVIRONMENT "DROVANA_SOURCE_DIR=${PROJECT_SOURCE_DIR};DROVANA_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt;GTK_IM_MODULE=gtk-im-context-simple")
endfunction()

# The tests that start threads, as "<folder of tests/>/<test name>" patterns:
# the ThreadSanitizer build (DROVANA_TSAN) builds only their programs (the
# custom target `thread_tests`) and runs them (label "threads").
set(DROVANA_THREAD_TESTS
  "window/.*" "plugins/.*" "text/(caret|input[a-z]*)_test"
  "basic/(socket|thread|sync)_test"
  "net/(loadrequest|platformloads|resourceitem|commmanager|httptransaction|pushconnection|websocket[a-z]*)_test"
  "host/(devtoolsserver|inspectorsocket)_test"
  "bindings/(tcp|websocket|push|http)functions_test"
  "launcher/(sample|tools)_e2e_gui_test" "launcher/sample_a11y_e2e_test")
if(DROVANA_TSAN AND NOT TARGET thread_tests)
  add_custom_target(thread_tests)
endif()

function(drovana_thread_test name target)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(pattern IN LISTS DROVANA_THREAD_TESTS)
    if("${folder}/${name}" MATCHES "^${pattern}$")
      add_dependencies(thread_tests ${target})
      # After the folder's CMakeLists.txt has set the test's own labels.
      # (EVAL: a deferred call reads its arguments when it runs.)
      cmake_language(EVAL CODE
        "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND PROPERTY LABELS threads)")
      return()
    endif()
  endforeach()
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

# Test programs compiled together (DROVANA_TEST_GROUPS, for builds without a
# warm compiler cache, as CI's are). Parsing the headers took most of the
# time of compiling a test file, and linking the core libraries most of the
# time of linking its program; so the test files of a folder are compiled a
# batch at a time into one source and linked into a few programs. Each CTest
# test keeps its name and properties and runs its program with a filter that
# selects the test suites of its file.
#
# A batch first includes every header its files include, then each file
# inside a namespace of its own, so that the files' own names (helpers,
# fixtures, test classes) stay apart as in separate programs; macros a file
# defines are undefined after it. Files of one program share the global test
# environments, so a program holds the files that register the same ones
# (through the headers of tests/ they include), and a display test never
# shares a program with one that needs no display. A test file keeps a
# program of its own when its folder's CMakeLists.txt names it (it sets
# something for that program), when it registers an environment itself, when
# a condition or definition comes before one of its includes, when it
# includes something other than a header, when it declares an outside
# variable itself (as `environ`), when it makes an object at start-up (a
# namespace-scope object of a class type or one set by a call: a private
# HOME, say), when it looks for its own program by name, or when another file
# of its folder's program uses one of its suite names.
set(DROVANA_TEST_GROUP_BATCH 8 CACHE STRING "Test files compiled as one source with DROVANA_TEST_GROUPS")

# The headers under tests/ that register a global test environment, make an
# object at start-up (`inline Type name;`) or define a function for the
# sanitizers' runtime to find (once per program), among those that <file> includes, directly or through other headers of
# tests/.
function(drovana_test_environments file out)
  set(pending "${file}")
  set(seen "")
  set(found "")
  while(pending)
    list(POP_FRONT pending current)
    file(READ "${current}" text)
    if(NOT current STREQUAL file AND (text MATCHES "AddGlobalTestEnvironment"
       OR text MATCHES "extern \"C\"[^;{]*\\)[ \t]*{"
       OR text MATCHES "\ninline [A-Z][A-Za-z0-9_:<>]* [A-Za-z_][A-Za-z0-9_]*;"))
      list(APPEND found "${current}")
    endif()
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    get_filename_component(dir "${current}" DIRECTORY)
    foreach(include IN LISTS includes)
      string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" include "${include}")
      foreach(base "${dir}" "${PROJECT_SOURCE_DIR}/tests")
        if(EXISTS "${base}/${include}")
          get_filename_component(path "${base}/${include}" ABSOLUTE)
          if(NOT path IN_LIST seen)
            list(APPEND seen "${path}")
            list(APPEND pending "${path}")
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Builds the test files FILES of the calling folder as grouped programs
# named <prefix>_..._tests, and returns in <alone_out> the files that keep a
# program of their own. PCH names the precompiled headers to reuse.
function(drovana_add_test_groups prefix alone_out)
  cmake_parse_arguments(G "" "PCH" "FILES;LIBS;DEPENDS" ${ARGN})
  file(READ "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" lists)
  set(alone "")
  set(keys "")
  foreach(file IN LISTS G_FILES)
    get_filename_component(name "${file}" NAME_WE)
    file(READ "${file}" text)
    # The suites, and the names gtest gives their tests: TEST_P's carry the
    # prefix of their instantiation, typed tests a type index.
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*"
      found "${text}")
    set(suites "")
    set(patterns "")
    foreach(entry IN LISTS found)
      string(REGEX REPLACE "^[^A-Z]*([A-Z_]+)\\(.*" "\\1" macro "${entry}")
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${entry}")
      list(APPEND suites ${suite})
      if(macro STREQUAL "TEST_P")
        list(APPEND patterns "*/${suite}.*")
      elseif(macro STREQUAL "TYPED_TEST")
        list(APPEND patterns "${suite}/*")
      elseif(macro STREQUAL "TYPED_TEST_P")
        list(APPEND patterns "*/${suite}/*")
      else()
        list(APPEND patterns "${suite}.*")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    list(REMOVE_DUPLICATES patterns)
    set(own OFF)
    if(lists MATCHES "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)" OR text MATCHES "AddGlobalTestEnvironment"
       OR text MATCHES "#[ \t]*(if|define|undef)[^\n]*\n(.*\n)?[ \t]*#[ \t]*include"
       OR text MATCHES "(^|\n)extern [^\"(\n]*;"
       OR text MATCHES "\n(const )?[A-Z][A-Za-z0-9_:<>]* [A-Za-z_][A-Za-z0-9_]*;"
       OR text MATCHES "\n(static )?(const )?[A-Za-z_][A-Za-z0-9_:<>]* [A-Za-z_][A-Za-z0-9_]* = [A-Za-z_][A-Za-z0-9_:]*\\("
       OR NOT suites)
      set(own ON)
    endif()
    string(TOLOWER "${text}" lower)
    if(lower MATCHES "\"[^\"\n]*${name}")
      # It looks for its own program by name.
      set(own ON)
    endif()
    string(REGEX MATCHALL "#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]" includes "${text}")
    foreach(include IN LISTS includes)
      if(NOT include MATCHES "([.]h|<[^.>]+)[>\"]$")
        set(own ON)
      endif()
    endforeach()
    foreach(suite IN LISTS suites)
      if(DEFINED suite_${suite})
        set(own ON)
      endif()
    endforeach()
    if(own)
      list(APPEND alone "${file}")
      continue()
    endif()
    foreach(suite IN LISTS suites)
      set(suite_${suite} "${name}")
    endforeach()
    drovana_test_environments("${file}" environments)
    set(key "${prefix}")
    set(single OFF)
    if(name MATCHES "_gui_test$")
      string(APPEND key "_gui")
    endif()
    foreach(environment IN LISTS environments)
      get_filename_component(short "${environment}" NAME_WE)
      string(APPEND key "_${short}")
      file(READ "${environment}" text)
      if(text MATCHES "extern \"C\"[^;{]*\\)[ \t]*{")
        # Its definition may be compiled only once: one batch.
        set(single ON)
      endif()
    endforeach()
    string(APPEND key "_tests")
    if(single)
      set(single_${key} ON)
    endif()
    list(APPEND keys "${key}")
    list(APPEND files_${key} "${file}")
    list(JOIN patterns ":" filter_${name})
  endforeach()
  list(REMOVE_DUPLICATES keys)

  foreach(key IN LISTS keys)
    list(LENGTH files_${key} count)
    if(count LESS 2)
      list(APPEND alone ${files_${key}})
      continue()
    endif()
    set(sources "")
    set(index 0)
    set(remaining ${files_${key}})
    set(size ${DROVANA_TEST_GROUP_BATCH})
    if(single_${key})
      set(size ${count})
    endif()
    while(remaining)
      set(batch "")
      foreach(i RANGE 1 ${size})
        if(remaining)
          list(POP_FRONT remaining file)
          list(APPEND batch "${file}")
        endif()
      endforeach()
      set(prelude "")
      set(body "")
      foreach(file IN LISTS batch)
        get_filename_component(dir "${file}" DIRECTORY)
        get_filename_component(name "${file}" NAME_WE)
        file(READ "${file}" text)
        string(REGEX MATCHALL "#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]" includes "${text}")
        foreach(include IN LISTS includes)
          string(REGEX REPLACE "^#[ \t]*include[ \t]*" "" include "${include}")
          if(include MATCHES "^\"(.*)\"$")
            set(path "${dir}/${CMAKE_MATCH_1}")
            if(EXISTS "${path}")
              get_filename_component(path "${path}" ABSOLUTE)
              set(include "\"${path}\"")
            endif()
          endif()
          list(APPEND prelude "#include ${include}")
        endforeach()
        string(MAKE_C_IDENTIFIER "drovana_group_${name}" space)
        string(APPEND body "namespace ${space} {\n#include \"${file}\"\n}  // namespace ${space}\n")
        string(REGEX MATCHALL "#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*" defines "${text}")
        list(REMOVE_DUPLICATES defines)
        foreach(define IN LISTS defines)
          string(REGEX REPLACE ".*[ \t]" "" define "${define}")
          string(APPEND body "#undef ${define}\n")
        endforeach()
      endforeach()
      list(REMOVE_DUPLICATES prelude)
      list(JOIN prelude "\n" prelude)
      set(content "// Generated by drovana_add_test_groups (cmake/DrovanaTesting.cmake).\n${prelude}\n\n${body}")
      set(source "${CMAKE_CURRENT_BINARY_DIR}/${key}_${index}.cpp")
      set(old "")
      if(EXISTS "${source}")
        file(READ "${source}" old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE "${source}" "${content}")
      endif()
      list(APPEND sources "${source}")
      math(EXPR index "${index} + 1")
    endwhile()
    # A batch lists its files' includes as they were when CMake ran.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files_${key}})

    add_executable(${key} ${sources})
    target_link_libraries(${key} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${G_LIBS})
    target_include_directories(${key} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_compile_options(${key} PRIVATE ${DROVANA_TEST_COMPILE_OPTIONS})
    drovana_included_sources(${key})
    if(G_PCH)
      target_precompile_headers(${key} REUSE_FROM ${G_PCH})
    endif()
    if(G_DEPENDS)
      add_dependencies(${key} ${G_DEPENDS})
    endif()
    foreach(file IN LISTS files_${key})
      get_filename_component(name "${file}" NAME_WE)
      set(display "")
      if(name MATCHES "_gui_test$")
        set(display DISPLAY)
      endif()
      drovana_register_test(${name} ${key} ${display} ARGS "--gtest_filter=${filter_${name}}")
    endforeach()
  endforeach()
  set(${alone_out} "${alone}" PARENT_SCOPE)
endfunction()
