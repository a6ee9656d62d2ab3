"""Runs test modules as `python3 -m unittest -v MODULE...` does and also writes one line
per test to the file that ZORN_E2E_RESULTS names: its status (PASS, FAIL or SKIP), its name
and, for a skip, the reason. scripts/test counts every test of a module from these lines. A
test that fails after it skipped (a clean-up) or in any of its subtests counts as failed."""
import os
import sys
import unittest


class RecordingResult(unittest.TextTestResult):
    outcomes = {}  # test name: (status, reason), in the order the tests ran

    def record(self, test, status, reason=""):
        name = test.id().removeprefix("tests.")
        if self.outcomes.get(name, ("",))[0] != "FAIL":
            self.outcomes[name] = (status, reason)

    def addSuccess(self, test):
        super().addSuccess(test)
        self.record(test, "PASS")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.record(test, "FAIL")

    def addError(self, test, err):
        super().addError(test, err)
        self.record(test, "FAIL")  # also setUpClass and tearDownClass, under their own names

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            self.record(test, "FAIL")

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.record(test, "SKIP", reason)

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self.record(test, "PASS")

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self.record(test, "FAIL")


def write_outcomes(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        for name, (status, reason) in RecordingResult.outcomes.items():
            f.write(f"{status}\t{name}\t{' '.join(reason.split())}\n")


if __name__ == "__main__":
    results = os.environ.get("ZORN_E2E_RESULTS")
    if results and os.path.exists(results):
        os.remove(results)  # a run that ends before its tests leaves no old counts behind
    runner = unittest.TextTestRunner(verbosity=2, resultclass=RecordingResult)
    program = unittest.main(module=None, argv=[sys.argv[0], *sys.argv[1:]], testRunner=runner,
                            exit=False)
    if results:
        write_outcomes(results)
    sys.exit(0 if program.result.wasSuccessful() else 1)
