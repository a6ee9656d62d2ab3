// The entry of every test program. A run whose selected tests passed or skipped, at least
// one skipped, ends with kSkippedExitCode; ctest reports a test skipped by that code only,
// so a failure after the skip (a tear-down, the process's own end) still fails the test.
// A run that ran no test at all fails: ctest starts each case by its name, and a name that
// selects nothing (a case renamed or gone, a program built without it) proves nothing.
#include <gtest/gtest.h>

#include <cstdio>

namespace {
constexpr int kSkippedExitCode = 77;  // SKIP_RETURN_CODE in cmake/Testing.cmake
constexpr int kNoTestExitCode = 1;
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  // Listing the tests (ctest's discovery) runs none.
  if (GTEST_FLAG_GET(list_tests)) return failed;
  if (failed != 0) return 1;
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (run.test_to_run_count() == 0) {
    std::fprintf(stderr, "no test ran: the filter \"%s\" selects none of the program's %d tests\n",
                 GTEST_FLAG_GET(filter).c_str(), run.total_test_count());
    return kNoTestExitCode;
  }
  return run.skipped_test_count() > 0 ? kSkippedExitCode : 0;
}
