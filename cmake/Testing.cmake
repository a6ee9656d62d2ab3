# GoogleTest from Debian's sources (/usr/src/googletest), built with our own compiler so that
# the win32 build gets a MinGW copy. Win32 tests run under Wine through scripts/wine-run.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

if(ZORN_WIN32)
  set(ZORN_TEST_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run)
endif()

# zorn_add_test(name SOURCES ... LIBS ... [PROPERTIES prop value ...] [LAUNCHER command...]):
# one GoogleTest program, its cases registered one by one with ctest (listed when ctest runs,
# so the Windows list comes from Wine). PROPERTIES are set on every case (fixtures,
# environment); a LAUNCHER runs the program (or Wine with it), e.g. to start servers it talks to.
function(zorn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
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
endfunction()
