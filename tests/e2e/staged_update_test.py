"""An update lands whole or not at all: every file of a run is staged beside the installed one
and the staged files are switched in at once. A damaged entry after many good ones, or a stop
while the files are staged, leaves every installed file as it was and no staged file behind;
a run ended part-way through the switch leaves its journal, which the next start completes;
a silent update killed at any moment is finished by the next run."""
import os
import time
import unittest
import zipfile

from tests.e2e.harness import DRIVE_C, snapshot, wine
from tests.e2e.install_test import ERP, ETS
from tests.e2e.restart_test import own_files
from tests.e2e.silent_test import PROGRAM_NAMES, SilentCase

NEXT = b"\r\nthe next release\r\n"
JOURNAL = "zorn_Switch.journal"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def entry_data_offset(archive, info):
    """Where the entry's packed bytes begin: after its local header, name and extra field."""
    with open(archive, "rb") as f:
        f.seek(info.header_offset + 26)
        name_length, extra_length = int.from_bytes(f.read(2), "little"), int.from_bytes(
            f.read(2), "little")
    return info.header_offset + 30 + name_length + extra_length


class StagedUpdate(SilentCase):
    def setUp(self):
        super().setUp()
        self.kept = {}

    def keep_archive(self, program):
        """The server's archive of the program comes back at the test's end."""
        path = os.path.join(self.site, program.archive)
        if path not in self.kept:
            with open(path, "rb") as f:
                self.kept[path] = f.read()
            self.addCleanup(write, path, self.kept[path])
        return path

    def next_release(self, program, damage_last=False, large_files=0):
        """Every file of the program's archive changed (and the last one's packed bytes
        damaged), with large files of 4 MiB added that take a while to write; returns
        {name: new bytes} of the files."""
        path = self.keep_archive(program)
        with zipfile.ZipFile(path) as old:
            entries = [(info, old.read(info)) for info in old.infolist()]
        files = {}
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
            for info, data in entries:
                if not info.is_dir():
                    data += NEXT
                    files[info.filename] = data
                new.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
            for n in range(large_files):
                files[f"Data/next{n}.dat"] = os.urandom(4 << 20)
                new.writestr(f"Data/next{n}.dat", files[f"Data/next{n}.dat"], zipfile.ZIP_STORED)
        if damage_last:
            with zipfile.ZipFile(path) as z:
                last = [i for i in z.infolist() if not i.is_dir()][-1]
            start = entry_data_offset(path, last)
            with open(path, "r+b") as f:
                f.seek(start + last.compress_size // 2)
                packed = f.read(16)
                f.seek(start + last.compress_size // 2)
                f.write(bytes(b ^ 0x5A for b in packed))
        return files

    def install(self, program):
        i = self.silent()
        code, _ = i.run("/SILENT", "/USER=DEMO", f"/PROGRAM={PROGRAM_NAMES[program.index]}")
        self.assertEqual(code, 0, i.log_text())
        return i

    def folder(self, program):
        return os.path.join(DRIVE_C, program.folder)

    def assert_release(self, program, files):
        for name, data in files.items():
            with open(os.path.join(self.folder(program), *name.split("/")), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertEqual(own_files(self.folder(program)), [])

    def test_a_failure_before_the_switch_leaves_every_installed_file_as_it_was(self):
        for case in ("a damaged entry after many good ones", "a stop while staging"):
            with self.subTest(case=case):
                self.doCleanups()
                self.setUp()
                self.install(ERP)
                before = snapshot(self.folder(ERP))
                i = self.silent()
                if case.startswith("a damaged"):
                    self.next_release(ERP, damage_last=True)
                    code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ERP")
                    self.assertEqual(code, 1603, i.log_text())
                    self.assertRegex(i.log_text(), r"entries not unpacked: \S+\.dat: ")
                else:
                    self.next_release(ERP, large_files=8)
                    i.start("/SILENT", "/USER=DEMO", "/PROGRAM=ERP")
                    self.wait_in_log(i, "zorn_System10.Zip into ")  # the program's come next
                    wine("taskkill", "/IM", "zorn_Install.exe")
                    code, _ = i.wait()
                    self.assertEqual(code, 1602, i.log_text())
                self.assertNotIn("switching ", i.log_text())
                self.assertEqual(snapshot(self.folder(ERP)), before)
                self.assertEqual(own_files(self.folder(ERP)), [])

    def test_a_switch_cut_short_is_completed_by_the_next_start(self):
        i = self.install(ETS)
        files = self.next_release(ETS)
        os.environ["ZORN_TEST_STOP_AFTER_SWAPS"] = "3"  # the process ends after three swaps
        try:
            code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        finally:
            del os.environ["ZORN_TEST_STOP_AFTER_SWAPS"]
        self.assertEqual(code, 99, i.log_text())
        self.assertTrue(os.path.isfile(os.path.join(i.folder, JOURNAL)))
        self.assertNotEqual(own_files(self.folder(ETS)), [])  # a mix until the journal is done

        os.remove(i.log)
        code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        text = i.log_text()
        self.assertEqual(code, 0, text)
        completed = [line for line in text.splitlines() if "interrupted update completed" in line]
        self.assertEqual(len(completed), 1, text)
        self.assertRegex(completed[0], r": \d+ files switched, 3 already in place$")
        self.assertLess(text.index(completed[0]), text.index("  verified: "))
        self.assertFalse(os.path.exists(os.path.join(i.folder, JOURNAL)))
        self.assert_release(ETS, files)

    def wait_in_log(self, installer, text, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(installer.log) and text in installer.log_text():
                return
            time.sleep(0.05)
        self.fail(f"no {text!r} in the log")

    def test_a_silent_update_killed_at_any_moment_is_finished_by_the_next_run(self):
        # The line after which the process is killed: downloading, staged, switching.
        for moment in ("  file zorn_Ets9.Zip", "  archive ", "  switching "):
            with self.subTest(moment=moment):
                self.doCleanups()
                self.setUp()
                i = self.install(ETS)
                files = self.next_release(ETS)
                os.remove(i.log)
                i.start("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
                self.wait_in_log(i, moment)
                wine("taskkill", "/F", "/IM", "zorn_Install.exe")
                i.wait()
                code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
                self.assertEqual(code, 0, i.log_text())
                self.assert_release(ETS, files)
                self.assertFalse(os.path.exists(os.path.join(i.folder, JOURNAL)))


if __name__ == "__main__":
    unittest.main()
