"""A file in use while an update replaces it, as a running program of the suite holds its
files: the silent update ends with exit code 3010, the replacement waits in the system's
list of renames for the restart (PendingFileRenameOperations) while the held file stays as
it was, and the restart, or a later run once the file is free, completes the update."""
import os
import shutil
import subprocess
import tempfile
import unittest

from tests.e2e.harness import DRIVE_C, HeldFile, pending_renames, simulated_restart
from tests.e2e.install_test import ETS
from tests.e2e.silent_test import SilentCase

HELD = "Lib\\zorn_Core1.dat"  # a file of the ETS archive
OWN_FILE_PREFIX = ".zx~"  # the extractor's temporary and set-aside files
RESTART_OUTCOME = ("exit 3010: installed; a restart completes it (files in use are replaced "
                   "at restart): files in use are replaced at the next restart")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def renames_into(folder):
    """The pending renames whose source or target lies in the Windows folder."""
    inside = lambda name: name.lstrip("!").removeprefix("\\??\\").lower().startswith(
        folder.lower() + "\\")
    return [(s, t) for s, t in pending_renames() if inside(s) or inside(t)]


def own_files(folder):
    return [os.path.join(top, name) for top, _, names in os.walk(folder)
            for name in names if name.startswith(OWN_FILE_PREFIX)]


class FileInUse(SilentCase):
    def setUp(self):
        super().setUp()
        archive = os.path.join(self.site, ETS.archive)
        original = read(archive)
        self.addCleanup(lambda: open(archive, "wb").write(original))

    def newer_archive(self):
        """Changes the held file's entry in the server's ETS archive, as Info-ZIP zip updates
        an entry (the archive is put back after the test); returns the entry's new content."""
        stage = tempfile.mkdtemp(prefix="zorn-newer-")
        self.addCleanup(shutil.rmtree, stage, True)
        newer = b"the next release's core data\r\n" * 2000
        entry = os.path.join(stage, *HELD.split("\\"))
        os.makedirs(os.path.dirname(entry))
        with open(entry, "wb") as f:
            f.write(newer)
        subprocess.run(["zip", "-q", "-X", os.path.join(self.site, ETS.archive),
                        HELD.replace("\\", "/")], cwd=stage, check=True, timeout=60)
        return newer

    def install(self):
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []), i.log_text())
        return i

    def test_a_held_file_is_replaced_when_the_restart_or_a_later_run_comes(self):
        folder = f"C:\\{ETS.folder}"
        held = os.path.join(DRIVE_C, ETS.folder, *HELD.split("\\"))

        def later_run():
            i = self.install()
            self.assertEqual(self.last_line(i).split("  ", 1)[1], "exit 0: installed: ETS installed")

        for completion, complete in (("the restart", simulated_restart),
                                     ("a later run", later_run)):
            with self.subTest(completion=completion):
                self.doCleanups()  # the earlier case's machine and archive
                self.setUp()
                self.install()
                installed = read(held)
                newer = self.newer_archive()
                self.assertNotEqual(newer, installed)

                i = self.silent()
                with HeldFile(f"{folder}\\{HELD}"):
                    self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"),
                                     (3010, []), i.log_text())
                    self.assertEqual(self.last_line(i).split("  ", 1)[1], RESTART_OUTCOME)
                    self.assertIn(f"  files in use in {folder}\\", i.log_text())
                    self.assertEqual(read(held), installed)  # whole until the restart
                    waiting = renames_into(folder)
                    self.assertEqual([t.lstrip("!").removeprefix("\\??\\").lower()
                                      for _, t in waiting if t],
                                     [f"{folder}\\{HELD}".lower()], waiting)
                self.assertEqual(read(held), installed)  # the program let go: still the old

                complete()
                self.assertEqual(read(held), newer)
                simulated_restart()  # a restart after a later run changes nothing more
                self.assertEqual(read(held), newer)
                self.assertEqual(renames_into(folder), [])
                self.assertEqual(own_files(os.path.join(DRIVE_C, ETS.folder)), [])


if __name__ == "__main__":
    unittest.main()
