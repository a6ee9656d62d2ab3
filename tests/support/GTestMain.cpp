// The entry of every test program. A run whose selected tests passed or skipped, at least
// one skipped, ends with kSkippedExitCode; ctest reports a test skipped by that code only,
// so a failure after the skip (a tear-down, the process's own end) still fails the test.
#include <gtest/gtest.h>

namespace {
constexpr int kSkippedExitCode = 77;  // SKIP_RETURN_CODE in cmake/Testing.cmake
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (RUN_ALL_TESTS() != 0) return 1;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkippedExitCode : 0;
}
