"""The installation run on its own, as deployment tools start it: a close request (taskkill
without /F) stops it with 1602, also while an update fetches its ranges; started from a
network drive it installs under C:\\ and leaves its own folder as it was; an elevated run
refuses a deployment file that others than administrators may change; a /SOURCE naming the
installer's own folder keeps every file of it; one installation fetches the digest list and
its signature once each; a second installation over the installed program fetches only the
entry that changed, and the removal still takes a file that release dropped; a repair fetches
only the files that were deleted or damaged, registers the control and makes the link again,
and a repair of a program that is not installed says so before it verifies anyone."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from tests.e2e.harness import DRIVE_C, ROOT, WINEPREFIX, SilentInstaller, snapshot, wine
from tests.e2e.install_test import CONTROL_KEY, ETS, ERP, FONTS, REG_KEY, SignedSiteCase
from tests.e2e.harness import delete_registry, registry_value, desktop_folder
from tests.e2e.harness import ProgramRun, default_log, guidriver
from tests.e2e.uninstall_test import ENTRY, entry_hive, last_section, windows_split

# Drive N: of the prefix, which Wine reports as a network drive (scripts/wine-env).
NETWORK_SHARE = os.path.join(WINEPREFIX, "network_share")
NEXT_RELEASE = os.path.join(ROOT, "tools", "demosite", "next_release.py")
# Where a run's downloads go when the installer's own folder cannot take them.
COMMON_WORK = os.path.join(DRIVE_C, "ProgramData", "Tamsel", "Setup")


class ElsewhereInstaller(SilentInstaller):
    """A silent installer copied into a folder of another drive; its log on drive C:."""

    def __init__(self, deployment, unix_folder, win_folder):
        super().__init__(deployment)
        log_folder = self.folder
        os.makedirs(unix_folder, exist_ok=True)
        for name in os.listdir(log_folder):
            shutil.copy(os.path.join(log_folder, name), unix_folder)
        self.log_folder_win = self.win_folder
        self.folder, self.win_folder = unix_folder, win_folder
        self.log = os.path.join(log_folder, "install.log")
        self._log_folder = log_folder

    def start(self, *args, **kwargs):
        kwargs["log"] = False
        super().start(*args, f"/LOG={self.log_folder_win}\\install.log", **kwargs)

    def remove(self):
        super().remove()
        shutil.rmtree(self._log_folder, ignore_errors=True)


class UnattendedRun(SignedSiteCase):
    rate = 256  # KiB/s: a download lasts long enough to be stopped
    send_buffer = 64 * 1024  # as on an office link: what a range's close lets through

    def silent(self):
        installer = SilentInstaller(self.deployment())
        self.addCleanup(installer.remove)
        return installer

    def wait_in_log(self, installer, text, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(installer.log) and text in installer.log_text():
                return
            time.sleep(0.2)
        self.fail(f"no {text!r} in the log")

    def close_once_downloading(self, installer, *args):
        """Starts the run and sends it a close request (taskkill without /F, as a tool's
        time-out sends it) once the archives download; the run ends with 1602 and says why.
        Returns its log."""
        installer.start(*args)
        self.wait_in_log(installer, "  file ZipLib190.dll: ")  # the archives download now
        wine("taskkill", "/IM", "zorn_Install.exe")
        code, windows = installer.wait()
        text = installer.log_text()
        self.assertEqual((code, windows), (1602, []), text)
        self.assertTrue(text.rstrip().splitlines()[-1].endswith(
            "exit 1602: stopped before the installation completed: stopped by a close request "
            "(WM_CLOSE)"), text)
        return text

    def test_a_close_request_during_a_download_stops_the_run_with_1602(self):
        i = self.silent()
        text = self.close_once_downloading(i, "/SILENT", "/USER=DEMO", "/PROGRAM=ERP")
        # Nothing further: no archive unpacked, no keys, no link, no updater.
        self.assertNotIn("  archive ", text)
        self.assertEqual(registry_value("HKCU", REG_KEY, "시스템설치"), "N")
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_ERP10.lnk")))
        self.assertFalse(os.path.exists(os.path.join(DRIVE_C, "zorn_ERP10", "zorn_ERP10.EXE")))
        self.assertNotIn("updater started", text)

    def test_a_close_request_while_an_update_fetches_its_ranges_stops_it(self):
        # A repair of a deleted font: its range alone takes seconds at the server's pace.
        installed = os.path.join(DRIVE_C, ERP.folder)
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ERP")[0], 0, i.log_text())
        os.remove(os.path.join(installed, "Modules", FONTS[0]))
        before = snapshot(installed)
        os.remove(i.log)
        text = self.close_once_downloading(i, "/REPAIR", "/SILENT", "/USER=DEMO", "/PROGRAM=ERP")
        self.assertIn("file zorn_System10.Zip: stopped", text)
        self.assertNotIn("  archive ", text)
        self.assertEqual(snapshot(installed), before)

    def test_from_a_network_drive_the_program_goes_to_c_and_the_folder_stays_as_it_was(self):
        share = tempfile.mkdtemp(prefix="setup-", dir=NETWORK_SHARE)
        self.addCleanup(shutil.rmtree, share, True)
        i = ElsewhereInstaller(self.deployment(), share, "N:\\" + os.path.basename(share))
        self.addCleanup(i.remove)
        before = snapshot(share)
        code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        text = i.log_text()
        self.assertEqual(code, 0, text)
        self.assertIn("  places: the program under C:\\, the work folder "
                      "C:\\ProgramData\\Tamsel\\Setup\\", text)
        self.assert_installed(ETS, i.folder)
        self.assertEqual(snapshot(share), before)

    def test_an_elevated_run_refuses_a_deployment_file_others_may_change(self):
        # The file names the services and the release key the run trusts. Wine's file
        # security cannot say that others may change a folder: the test build is told so.
        i = self.silent()
        since = len(self.ftp.log_lines())
        os.environ["ZORN_TEST_OTHERS_MAY_CHANGE"] = i.win_folder
        try:
            code, windows = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        finally:
            del os.environ["ZORN_TEST_OTHERS_MAY_CHANGE"]
        text = i.log_text()
        self.assertEqual((code, windows), (1603, []), text)
        self.assertTrue(text.rstrip().splitlines()[-1].endswith(
            f"exit 1603: installation failed: the deployment file {i.win_folder}\\zorn_Deploy.ini "
            "is not read: others than administrators may change it or its folder, and a run "
            "with administrator rights takes the services and the release key only from a "
            "place that administrators alone may change"), text)
        self.assertNotIn("verif", text)
        self.assertEqual(self.ftp.log_lines()[since:], [])

    def test_a_source_naming_the_installers_own_folder_keeps_every_file(self):
        i = self.silent()
        self.assertEqual(i.run(f"/LAYOUT={i.win_folder}", "/USER=DEMO", "/PROGRAM=ETS")[0], 0,
                         i.log_text())
        os.remove(i.log)
        before = snapshot(i.folder)
        fetched = len(self.ftp.retrieved())
        code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", f"/SOURCE={i.win_folder}",
                        log=False)
        self.assertEqual(code, 0)
        self.assertEqual(snapshot(i.folder), before)
        self.assertEqual([n for n in self.ftp.retrieved()[fetched:] if n.endswith(".Zip")], [])
        self.assert_installed(ETS, COMMON_WORK)  # the copies left the work folder too

    def test_one_installation_fetches_the_release_list_once(self):
        fetched = len(self.ftp.retrieved())
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ERP")[0], 0, i.log_text())
        names = self.ftp.retrieved()[fetched:]
        self.assertEqual(names.count("zorn_Install.sha256"), 1, names)
        self.assertEqual(names.count("zorn_Install.sha256.sig"), 1, names)
        self.assert_installed(ERP, i.folder)

    def publish_next_release(self, archive, entry, drop=None):
        """The site's next release, one entry of the archive changed
        (tools/demosite/next_release.py); the release as it was comes back at the test's
        end."""
        kept = tempfile.mkdtemp(prefix="zorn-release-kept-")
        self.addCleanup(shutil.rmtree, kept, True)
        names = [archive, archive + ".map", "zorn_Install.sha256", "zorn_Install.sha256.sig"]
        for name in names:
            shutil.copy2(os.path.join(self.site, name), kept)
        self.addCleanup(lambda: [shutil.copy2(os.path.join(kept, n), self.site) for n in names])
        subprocess.run(["/usr/bin/python3", NEXT_RELEASE, "--folder", self.site, "--archive",
                        archive, "--entry", entry, "--release-key",
                        os.path.join(self.key_dir, "release.pem")] +
                       (["--drop", drop] if drop else []),
                       check=True, capture_output=True, timeout=120)

    def map_ranges(self, archive, entry):
        """(start, end) of the entry's record and of the directory, from the site's map."""
        with open(os.path.join(self.site, archive + ".map"), encoding="utf-8") as f:
            lines = [line.split(" ") for line in f.read().splitlines()]
        directory = next(line for line in lines if line[0] == "directory")
        record = next(line for line in lines if line[0] == "entry" and line[-1] == entry)
        return (int(record[1]), int(record[2])), (int(directory[1]), int(directory[2]))

    def served(self, since):
        """(file name, completed, bytes sent) of each transfer the server logged after the
        first `since` lines."""
        transfers = []
        for line in self.ftp.log_lines()[since:]:
            if " RETR " not in line:
                continue
            path, rest = line.split(" RETR ", 1)[1].split(" completed=")
            transfers.append((path.rsplit("/", 1)[-1], rest.startswith("1"),
                              int(rest.split("bytes=")[1].split()[0])))
        return transfers

    def test_a_second_run_fetches_only_the_entry_that_changed(self):
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 0, i.log_text())
        installed = os.path.join(DRIVE_C, ETS.folder)
        entry = "Reports/REP0000.dat"
        self.publish_next_release(ETS.archive, entry)
        record, directory = self.map_ranges(ETS.archive, entry)
        # What the first run left that the second must do again: the registration of the
        # control (unchanged on disk) and the updater's start.
        delete_registry("HKCU", CONTROL_KEY)
        os.remove(os.path.join(installed, os.path.splitext(ETS.updater)[0] + "_started.txt"))
        os.remove(i.log)
        since = len(self.ftp.log_lines())

        code, _ = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        text = i.log_text()
        self.assertEqual(code, 0, text)
        with zipfile.ZipFile(os.path.join(self.site, ETS.archive)) as z:
            for info in z.infolist():
                if not info.is_dir():
                    with open(os.path.join(installed, info.filename), "rb") as f:
                        self.assertEqual(f.read(), z.read(info), info.filename)
        self.assertIn(f"update of {ETS.archive}: 1 of ", text)
        self.assert_installed(ETS, i.folder)  # the control unchanged on disk is registered again

        # Over the data connections: the map whole, the directory to the archive's end, then
        # the record, whose transfer the client closed; by then the server has sent past it
        # what its send buffer (Linux doubles the 64 KiB asked), the client's window and its
        # block of 64 KiB hold, far short of the archive's rest.
        transfers = self.served(since)
        self.assertIn((ETS.archive + ".map", True), [(n, c) for n, c, _ in transfers])
        archive = [(c, size) for n, c, size in transfers if n == ETS.archive]
        self.assertEqual(len(archive), 2, transfers)
        self.assertEqual(archive[0], (True, directory[1] - directory[0]))
        sent = archive[1][1]
        self.assertGreaterEqual(sent, record[1] - record[0], transfers)
        self.assertLessEqual(sent, record[1] - record[0] + 256 * 1024, transfers)
        self.assertLess(sent, directory[0] - record[0], transfers)

    def test_a_file_the_next_release_drops_is_still_taken_by_the_removal(self):
        installed = os.path.join(DRIVE_C, ETS.folder)
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 0, i.log_text())
        dropped = os.path.join(installed, "Reports", "REP0004.dat")
        self.publish_next_release(ETS.archive, "Reports/REP0000.dat", drop="Reports/REP0004.dat")
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 0, i.log_text())
        self.assertIn("that this release does not bring, kept in it: 1", i.log_text())
        self.assertTrue(os.path.exists(dropped))
        self.assertEqual(i.run("/UNINSTALL", "/PROGRAM=ETS", "/SILENT", password=None)[0], 0,
                         i.log_text())
        self.assertFalse(os.path.exists(dropped))

    def test_a_repair_fetches_only_what_is_missing_or_damaged(self):
        installed = os.path.join(DRIVE_C, ETS.folder)
        i = self.silent()
        # Nothing installed: said before any verification or connection.
        since = len(self.ftp.log_lines())
        self.assertEqual(i.run("/REPAIR", "/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 1603)
        self.assertIn("exit 1603: installation failed: ETS is not installed on this PC: nothing to repair",
                      i.log_text())
        self.assertNotIn("verified", i.log_text())
        self.assertEqual(self.ftp.log_lines()[since:], [])

        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 0, i.log_text())
        with zipfile.ZipFile(os.path.join(self.site, ETS.archive)) as z:
            release = {info.filename: z.read(info) for info in z.infolist() if not info.is_dir()}
            entries = len(z.infolist())
        payload = sorted(name for name in release if name.endswith(".dat") and "/" in name)
        deleted, damaged = payload[2:4], payload[10]
        for name in deleted:
            os.remove(os.path.join(installed, name))
        with open(os.path.join(installed, damaged), "r+b") as f:
            f.write(b"damaged")
        # What the repair makes again besides the files: the registration, the link, and the
        # updater's start.
        delete_registry("HKCU", CONTROL_KEY)
        os.remove(os.path.join(desktop_folder()[0], ETS.link + ".lnk"))
        os.remove(os.path.join(installed, os.path.splitext(ETS.updater)[0] + "_started.txt"))
        os.remove(i.log)
        since = len(self.ftp.log_lines())

        code, _ = i.run("/REPAIR", "/SILENT", "/USER=DEMO", "/PROGRAM=ETS")
        text = i.log_text()
        self.assertEqual(code, 0, text)
        self.assertIn("exit 0: installed: ETS repaired", text)
        for name, data in release.items():
            with open(os.path.join(installed, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertIn(f"update of {ETS.archive}: 3 of {entries} entries changed", text)
        self.assertRegex(text, r"repair of ETS: 3 files repaired, \d+ bytes fetched")
        self.assert_installed(ETS, i.folder)
        # From the archive only its directory and the three entries' ranges came (each range's
        # transfer closed after its record, with what the send buffers let through past it).
        size = os.path.getsize(os.path.join(self.site, ETS.archive))
        transfers = self.served(since)
        sent = [n for name, _, n in transfers if name == ETS.archive]
        records = [self.map_ranges(ETS.archive, name)[0] for name in deleted + [damaged]]
        directory = self.map_ranges(ETS.archive, damaged)[1]
        self.assertNotIn(size, sent, transfers)
        self.assertLessEqual(sum(sent), directory[1] - directory[0] +
                             sum(end - start for start, end in records) + 3 * 256 * 1024,
                             transfers)

        # The entry's repair as the programs list starts it: the window of the uninstall
        # program's copy, which reaches the same services through the deployment file kept
        # beside it; the operator logs in, and the program's question follows by itself.
        os.remove(os.path.join(installed, deleted[0]))
        program, args = windows_split(registry_value(entry_hive(), ENTRY, "ModifyPath"))
        log = default_log()
        run = ProgramRun(program, args, log, cwd=DRIVE_C, timeout_ms=300000)
        drive = lambda *command: guidriver("--pid", str(run.pid), *command)
        drive("wait-window", "20000")
        drive("settext", "txt_UserID", "DEMO")
        drive("settext", "txt_Password", "Demo1234")
        drive("click", "btn_Login")
        drive("press", "OK", "20000")  # verified
        self.assertIn("ETS9", drive("press", "YES", "20000")[0]["text"])
        code, _ = run.wait()
        text = last_section(log)
        self.assertEqual(code, 0, text)
        self.assertIn("repair of ETS: 1 file repaired, ", text)
        with open(os.path.join(installed, deleted[0]), "rb") as f:
            self.assertEqual(f.read(), release[deleted[0]])


if __name__ == "__main__":
    unittest.main()
