"""Runs test modules as `python3 -m unittest -v MODULE...` does and also writes one line
per test to the file that ZORN_E2E_RESULTS names: its status (PASS, FAIL or SKIP), its name
and, for a skip, the reason; and a line AGAIN, its name and the note for each program the
test had to start a second time (tests/e2e/harness.py). scripts/test counts every test of a
module from these lines. A test that fails after it skipped (a clean-up) or in any of its
subtests counts as failed; a run of no test at all fails.

A module still running shortly before its time is up (ZORN_E2E_WATCHDOG seconds, ctest's
timeout less a minute) prints where every thread of it stands and the processes of the
machine, so that a hang on a CI machine says where it hangs."""
import os
import subprocess
import sys
import threading
import traceback
import unittest

from tests.e2e.harness import take_second_starts


class RecordingResult(unittest.TextTestResult):
    outcomes = {}  # test name: (status, reason), in the order the tests ran
    second_starts = []  # (test name, note)

    def startTest(self, test):
        self.note_second_starts(type(test).__module__.removeprefix("tests."))  # set-ups
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self.note_second_starts(test.id().removeprefix("tests."))

    @classmethod
    def note_second_starts(cls, name):
        """Names the test (or the module, for a class's set-up and clean-up) that needed the
        second starts made since the last note."""
        cls.second_starts += [(name, note) for note in take_second_starts()]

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


def report_hang():
    """Prints the stacks of this process's threads and the machine's processes."""
    print("\n==== run: still running; where it stands ====", file=sys.stderr)
    for thread_id, frame in sys._current_frames().items():
        print(f"-- thread {thread_id}:", file=sys.stderr)
        traceback.print_stack(frame, file=sys.stderr)
    try:
        processes = subprocess.run(["ps", "-eo", "pid,ppid,stat,etimes,args"], capture_output=True,
                                   text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError) as e:
        processes = f"(ps: {e})"
    print(processes, file=sys.stderr)
    from tests.e2e.harness import DRIVE_C
    logs = [os.path.join(root, name) for root, _, names in os.walk(DRIVE_C) for name in names
            if name.endswith(".log") and root.count(os.sep) - DRIVE_C.count(os.sep) <= 1]
    if logs:
        newest = max(logs, key=os.path.getmtime)
        with open(newest, encoding="utf-8", errors="replace") as f:
            tail = f.read().splitlines()[-30:]
        print(f"-- the newest log, {newest}:", *tail, sep="\n", file=sys.stderr)
    sys.stderr.flush()


def start_watchdog():
    seconds = float(os.environ.get("ZORN_E2E_WATCHDOG", "0"))
    if seconds > 0:
        timer = threading.Timer(seconds, report_hang)
        timer.daemon = True
        timer.start()


def write_outcomes(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        for name, (status, reason) in RecordingResult.outcomes.items():
            f.write(f"{status}\t{name}\t{' '.join(reason.split())}\n")
        for name, note in RecordingResult.second_starts:
            f.write(f"AGAIN\t{name}\t{note}\n")


if __name__ == "__main__":
    results = os.environ.get("ZORN_E2E_RESULTS")
    if results and os.path.exists(results):
        os.remove(results)  # a run that ends before its tests leaves no old counts behind
    start_watchdog()
    runner = unittest.TextTestRunner(verbosity=2, resultclass=RecordingResult)
    program = unittest.main(module=None, argv=[sys.argv[0], *sys.argv[1:]], testRunner=runner,
                            exit=False)
    name = " ".join(sys.argv[1:]).removeprefix("tests.")
    RecordingResult.note_second_starts(name)  # those of a class's clean-up
    if program.result.testsRun == 0:
        # A module that loads no test (none written, or all lost to a mistake) proves nothing.
        print(f"run: {name} ran no test", file=sys.stderr)
        RecordingResult.outcomes[name] = ("FAIL", "the module ran no test")
    if results:
        write_outcomes(results)
    sys.exit(0 if program.result.wasSuccessful() and program.result.testsRun else 1)
