"""Installations without the window, as deployment tools start them: each program installed
and checked as the window's installation is, the exit codes from real causes, the usage, a
layout folder and an installation from it (without and with the window) while the file
server is down, the installation log, and one installer per session."""
import hashlib
import os
import re
import shutil
import tempfile
import unittest

from tests.e2e.harness import (DRIVE_C, DemoServices, SilentInstaller, build_demo_site,
                               desktop_folder)
from tests.e2e.install_test import (ERP, ETS, PROGRAM_NAMES, PROGRAMS, InstallTestCase,
                                    clean_machine)
from tests.e2e.login_test import SCRAMBLE_KEY, scramble

SECRETS = ["Demo1234", "Ftp#Pass1", "Db#Pass1"]
STEP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  ")


class SilentCase(InstallTestCase):
    def silent(self, deployment=None):
        installer = SilentInstaller(deployment or {"CustInfoBase": self.service.base,
                                                   "ScrambleKey": SCRAMBLE_KEY})
        self.addCleanup(installer.remove)
        return installer

    def last_line(self, installer):
        return installer.log_text().rstrip("\r\n").splitlines()[-1]

    def assert_no_secret(self, text):
        for secret in SECRETS + [scramble(s) for s in SECRETS]:
            self.assertNotIn(secret, text)


class SilentInstall(SilentCase):
    def test_each_program_installs_without_a_window(self):
        for program in PROGRAMS:
            with self.subTest(program=program.index):
                clean_machine()
                i = self.silent()
                # Switches and their values in lower case, as deployment scripts write
                # them: the ID is read as the window's field holds it, in capitals.
                code, windows = i.run("/SILENT", "/user=demo",
                                      f"-program={PROGRAM_NAMES[program.index].lower()}")
                self.assertEqual((code, windows), (0, []), i.log_text())
                self.assert_installed(program, i.folder)
                self.assertIn("  verified: customer T0001 ", i.log_text())
                self.assertTrue(self.last_line(i).endswith(
                    f"exit 0: installed: {PROGRAM_NAMES[program.index]} installed"))

    def test_the_log_has_a_section_and_a_line_per_step_and_no_password(self):
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", "/SITE=OUTER")[0], 0)
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS")[0], 0)  # appended
        text = i.log_text()
        sections = [s for s in text.split("==== zorn_Install ")[1:]]
        self.assertEqual(len(sections), 2, text)
        lines = sections[0].splitlines()
        self.assertRegex(lines[0], r"^10\.0\.0\.0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ====$")
        for line in lines[1:]:
            if line:
                self.assertRegex(line, STEP)
        body = "\n".join(lines)
        for expected in ("  system: Windows ", "  user: ", "  elevated: ",
                         "  command line: /SILENT /USER=DEMO /PROGRAM=ETS /SITE=OUTER /LOG=",
                         "  mode: silent", "  customer check: direct",
                         "  verified: customer T0001 ",
                         f"  file server 127.0.0.1:{self.ftp.port} passive, user zornftp",
                         "  file ZipLib190.dll: ", " bytes in ", "  file zorn_Ets9.Zip: ",
                         "  archive C:\\", "zorn_Ets9.Zip into C:\\zorn_ETS9\\: ",
                         "  updater started: C:\\zorn_ETS9\\zorn_EtsUpdate.EXE",
                         "  control registered: C:\\zorn_ETS9\\ZornEts.OCX",
                         "  link saved: zorn_Ets9.lnk on this user's desktop",
                         "  box: ETS9 프로그램을 설치 하시겠습니까? -> yes",
                         "  exit 0: installed: ETS installed"):
            self.assertIn(expected, body)
        self.assert_no_secret(text)

    def test_all_users_puts_the_link_on_the_common_desktop(self):
        public = os.path.join(DRIVE_C, "users", "Public", "Desktop")
        link = os.path.join(public, "zorn_Ets9.lnk")
        self.addCleanup(lambda: os.path.exists(link) and os.remove(link))
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", "/ALLUSERS")[0], 0)
        self.assertTrue(os.path.isfile(link))
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_Ets9.lnk")))

    def test_exit_codes_from_real_causes(self):
        cases = [
            # arguments, password, exit code, the outcome line's end
            (["/SILENT", "/USER=DEMO", "/PROGRAM=ERP", "/PASSWORD=Demo1234"], "Demo1234", 87,
             "bad command line: a password is not taken from the command line"),
            (["/SILENT", "/USER=DEMO", "/PROGRAM=ERP", "/QUIET"], "Demo1234", 87,
             "bad command line: unknown switch: /QUIET"),
            (["/SILENT", "/USER=DEMO", "/PROGRAM=ERP"], None, 87, "bad command line: no password"),
            (["/SILENT", "/USER=DEMO", "/PROGRAM=ERP"], "Wrong999", 1326,
             "verification refused: DEMO님 비밀번호가 일치 하지 않습니다. |"),
            (["/SILENT", "/USER=OLDVER", "/PROGRAM=ERP"], "Old1234", 1326,
             "verification refused: 사용자 버전이 일치 하지 않습니다."),
        ]
        for args, password, code, outcome in cases:
            with self.subTest(args=args, password=password):
                i = self.silent()
                self.assertEqual(i.run(*args, password=password), (code, []))
                last = self.last_line(i)
                self.assertIn(f"  exit {code}: {outcome}", last)
                self.assert_no_secret(i.log_text())
                self.assertNotIn("Wrong999", i.log_text())

    def test_a_missing_archive_fails_after_two_retries(self):
        self.site_file_moved("zorn_Ets9.Zip")
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
        text = i.log_text()
        self.assertEqual(text.count("재 시도 하시겠습니까? -> yes (retry"), 2, text)
        self.assertIn("재 시도 하시겠습니까? -> no (retries used up)", text)
        self.assertIn("  exit 1603: installation failed: ", self.last_line(i))
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_Ets9.lnk")))

    def test_usage_in_a_box_and_exit_code_0(self):
        """/? (or -?) without a console to write to: the usage in a box, and exit code 0."""
        for switch in ("/?", "-?"):
            with self.subTest(switch=switch):
                i = self.silent()
                i.start(switch, timeout_ms=60000)
                box = i.driver("press", "OK", "30000")[0]
                self.assertTrue(box["text"].startswith(
                    "zorn_Install.exe [/SILENT] /USER=ID /PROGRAM=ERP|POS|SCM|CTI|ETS"), box)
                self.assertIn("Exit codes: 0 installed, 3010", box["text"])
                code, windows = i.wait()
                self.assertEqual(code, 0)
                self.assertEqual([w.split(":", 1)[0] for w in windows], ["#32770"])  # the box only

    def test_a_layout_drops_a_digest_list_the_server_no_longer_has(self):
        """A layout made again into the folder of an earlier one, after the server's digest
        list went away: the old list does not judge the new files."""
        layout = tempfile.mkdtemp(prefix="layout-", dir=DRIVE_C)
        self.addCleanup(shutil.rmtree, layout, True)
        with open(os.path.join(layout, "zorn_Install.sha256"), "w", encoding="utf-8") as f:
            f.write("0" * 64 + "  zorn_Ets9.Zip\n")  # an earlier release's list
        i = self.silent()
        self.assertEqual(i.run(f"/LAYOUT=C:\\{os.path.basename(layout)}", "/USER=DEMO",
                               "/PROGRAM=ETS"), (0, []), i.log_text())
        self.assertEqual(sorted(os.listdir(layout)),
                         ["ZipLib190.dll", "zorn_Ets9.Zip", "zorn_Layout.txt"])

    def test_a_second_installer_of_the_session(self):
        first = self.installer()  # the window, waiting for its operator
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1618, []))
        self.assertIn("exit 1618: another installer is running", self.last_line(i))
        # A second window start ends too, and no second window appears.
        self.assertEqual(i.run(), (1618, []))
        self.assertFalse(first.exited(timeout=0))
        self.assertEqual(first.driver("wait-window", "1000")[0]["name"], "CMInstaller")


class LayoutAndSource(SilentCase):
    """A layout on a share, then installations from it. The server's folder carries a digest
    list, which the layout copies and every copy taken from the share must match. The
    class's file server is stopped by the last test (its services are the class's own)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        lines = []
        for name in sorted(os.listdir(cls.site)):
            with open(os.path.join(cls.site, name), "rb") as f:
                lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")
        with open(os.path.join(cls.site, "zorn_Install.sha256"), "w", encoding="utf-8") as f:
            f.write("".join(lines))

    def test_layout_then_source_install_with_the_file_server_stopped(self):
        layout = tempfile.mkdtemp(prefix="layout-", dir=DRIVE_C)
        self.addCleanup(shutil.rmtree, layout, True)
        win_layout = "C:\\" + os.path.basename(layout)
        i = self.silent()
        self.assertEqual(i.run(f"/LAYOUT={win_layout}", "/USER=DEMO", "/PROGRAM=ERP"), (0, []),
                         i.log_text())
        self.assertEqual(sorted(os.listdir(layout)),
                         sorted(["ZipLib190.dll", "zorn_System10.Zip", "zorn_ERP10.Zip",
                                 "zorn_Install.sha256", "zorn_Layout.txt"]))
        for name in ("ZipLib190.dll", "zorn_System10.Zip", "zorn_ERP10.Zip", "zorn_Install.sha256"):
            with open(os.path.join(layout, name), "rb") as a, \
                    open(os.path.join(self.site, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        self.assertFalse(os.path.exists(os.path.join(DRIVE_C, "zorn_ERP10", "zorn_ERP10.EXE")))
        self.assertIn("exit 0: installed: layout complete", self.last_line(i))

        self.ftp.stop()
        for mode, install in (("silent", self.install_silently), ("window", self.install_in_window)):
            with self.subTest(mode=mode):
                clean_machine()
                folder, log = install(f"/SOURCE={win_layout}")
                # The keys name the customer's server (the stopped one), as after a normal run.
                self.assert_installed(ERP, folder)
                for name in ("ZipLib190.dll", "zorn_System10.Zip", "zorn_ERP10.Zip"):
                    self.assertIn(f"  file {name}: taken from {win_layout}\\{name}", log)
                # No connection was tried, and no box but the login's and the question.
                self.assertNotIn("  file server ", log)
                self.assertEqual(re.findall(r"  box: (.*?)(?: -> \w+)?$", log, re.MULTILINE),
                                 ["사용자 인증에 성공 했습니다. | DEMO님 설치 프로그램을 선택 하세요",
                                  "본사ERP10 프로그램을 설치 하시겠습니까?"])

    def install_silently(self, *args):
        """The ERP installed without the window; its folder and log."""
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ERP", *args), (0, []),
                         i.log_text())
        return i.folder, i.log_text()

    def install_in_window(self, *args):
        """The ERP installed by an operator in the window: the login, the panel, yes."""
        i = self.installer(args=args, log=True)
        self.select(i, ERP)
        i.wait_closed()
        return i.folder, i.log_text()

    def test_damaged_copies_in_the_source_folder_are_downloaded_again(self):
        layout = tempfile.mkdtemp(prefix="layout-", dir=DRIVE_C)
        self.addCleanup(shutil.rmtree, layout, True)
        win_layout = "C:\\" + os.path.basename(layout)
        i = self.silent()
        self.assertEqual(i.run(f"/LAYOUT={win_layout}", "/USER=DEMO", "/PROGRAM=ETS")[0], 0)
        with open(os.path.join(layout, "ZipLib190.dll"), "r+b") as f:
            f.truncate(1000)  # a copy cut short on the share: its size is wrong
        with open(os.path.join(layout, "zorn_Ets9.Zip"), "r+b") as f:
            f.seek(100)
            byte = f.read(1)
            f.seek(100)
            f.write(bytes([byte[0] ^ 0xFF]))  # same size, another digest
        before = len(self.ftp.retrieved())
        j = self.silent()
        self.assertEqual(j.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", f"/SOURCE={win_layout}"),
                         (0, []))
        # Each download reads the server's digest list first; of the payload, only the two
        # damaged copies come from the server again.
        fetched = [n for n in self.ftp.retrieved()[before:] if n != "zorn_Install.sha256"]
        self.assertEqual(fetched, ["ZipLib190.dll", "zorn_Ets9.Zip"])
        self.assertIn("zorn_Ets9.Zip: not taken: ", j.log_text())
        self.assert_installed(ETS, j.folder)


if __name__ == "__main__":
    unittest.main()
