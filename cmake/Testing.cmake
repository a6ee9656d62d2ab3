# GoogleTest from Debian's sources (/usr/src/googletest), built with our own compiler so that
# the win32 build gets a MinGW copy. Win32 tests run under Wine through scripts/wine-test-run.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

if(ZORN_WIN32)
  set(ZORN_TEST_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-test-run)
endif()

# Every test program's entry (tests/support/GTestMain.cpp): a skip is told by its exit code.
add_library(zorn_gtest_main STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/GTestMain.cpp)
target_link_libraries(zorn_gtest_main PUBLIC GTest::gtest)
set(ZORN_SKIPPED_EXIT_CODE 77)

# The time a test case may take before ctest ends it as failed: a hang fails its case
# instead of stalling the run. The slowest cases (a real file server throttled on purpose,
# a window driven under Wine) take up to about 40 s on a 2-core machine shared with other
# builds; the limit leaves room for a machine five times as loaded.
set(ZORN_TEST_TIMEOUT 300)

# Read by ctest after a program's list of cases (TEST_INCLUDE_FILES): a program that lists
# no case at all (its listing printed nothing, Wine's output did not reach the pipe) gets a
# failing case of its own instead of vanishing from the count. An empty list found at the
# test run (Windows programs) is dropped, so that the next run lists the program again.
function(zorn_check_listed name tests_file)
  set(check ${CMAKE_CURRENT_BINARY_DIR}/${name}_listed.cmake)
  set(drop "")
  if(ZORN_WIN32)
    set(drop "  file(REMOVE [==[${tests_file}]==])\n")
  endif()
  file(WRITE ${check}
    "if(NOT ${name}_TESTS)\n"
    "  add_test([==[${name}.lists_no_test]==] /bin/sh -c [==[echo '${name} listed no test: its discovery printed no case'; exit 1]==])\n"
    "${drop}"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${check})
endfunction()

# zorn_add_test(name SOURCES ... LIBS ... [PROPERTIES prop value ...] [LAUNCHER command...]
#               [TIMEOUT seconds]):
# one GoogleTest program, its cases registered one by one with ctest (listed when ctest runs,
# so the Windows list comes from Wine). PROPERTIES are set on every case (fixtures,
# environment); a LAUNCHER runs the program (or Wine with it), e.g. to start servers it talks to.
# Every case has a time limit (ZORN_TEST_TIMEOUT unless TIMEOUT gives another).
# A case counts as skipped only when its program ends with the skip code, never by its output
# (cmake/SkipByExitCode.cmake); a program that lists no case fails (zorn_check_listed).
function(zorn_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;PROPERTIES;LAUNCHER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${ZORN_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zorn_gtest_main)
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  set(skip_rule ${CMAKE_SOURCE_DIR}/cmake/SkipByExitCode.cmake)
  if(NOT skip_rule IN_LIST includes)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${skip_rule})
  endif()
  list(APPEND T_PROPERTIES SKIP_RETURN_CODE ${ZORN_SKIPPED_EXIT_CODE} TIMEOUT ${T_TIMEOUT})
  target_compile_definitions(${name} PRIVATE ZORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(runner ${T_LAUNCHER} ${ZORN_TEST_EMULATOR})
  if(runner)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
  endif()
  if(ZORN_WIN32)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS windows ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS native ${T_PROPERTIES})
  endif()
  # gtest_discover_tests' own list file for the first discovery of a target.
  zorn_check_listed(${name} "${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_tests.cmake")
endfunction()
