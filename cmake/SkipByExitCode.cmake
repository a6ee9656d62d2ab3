# Read by ctest before the test lists of a folder (TEST_INCLUDE_FILES, see Testing.cmake).
# GoogleTest's discovery marks every test skipped when its output shows "[  SKIPPED ]",
# which ctest then reports as skipped even when the program failed after printing it. This
# drops that pattern from the properties the discovery sets, so that a test counts as
# skipped only by its exit code (SKIP_RETURN_CODE), which a later failure replaces.
# Every folder with tests reads this file; the command is replaced once (a second
# replacement would call itself).
include_guard(GLOBAL)
function(set_tests_properties)
  set(call "_set_tests_properties(")
  set(i 0)
  while(i LESS ARGC)
    if(ARGV${i} STREQUAL "SKIP_REGULAR_EXPRESSION")
      math(EXPR i "${i} + 2")  # the name and its pattern
    else()
      string(APPEND call " [==[${ARGV${i}}]==]")
      math(EXPR i "${i} + 1")
    endif()
  endwhile()
  cmake_language(EVAL CODE "${call})")
endfunction()
