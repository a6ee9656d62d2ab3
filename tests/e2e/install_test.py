"""Whole installations against the demo file server and the demo customer service, through
the real window: what lands where, the configuration file, the registry, the updater, the
controls, the desktop link, and what an operator sees when something fails."""
import glob
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import zipfile

from tests.e2e.harness import (BIN, DRIVE_C, ROOT, CustInfoService, DemoServices, Installer,
                               build_demo_site, delete_registry_all,
                               desktop_folder, guidriver, registry_value, unix_path, user_name)
from tests.e2e.login_test import SCRAMBLE_KEY, read_ini, scramble

SIGN_RELEASE = os.path.join(ROOT, "scripts", "sign-release")

REG_KEY = "Software\\Tamsel\\Erp"
CONTROL_KEY = "Software\\Tamsel\\DemoControl"
FONT_TABLE = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
# The programs as the command line (/PROGRAM=), the records and the entries name them.
PROGRAM_NAMES = ["ERP", "POS", "SCM", "CTI", "ETS"]
FONTS = ["NANUMGOTHIC.ttf", "NANUMGOTHICBOLD.ttf", "NANUMGOTHICEXTRABOLD.ttf"]
FONT_VALUES = ["NanumGothic (TrueType)", "NanumGothic Bold (TrueType)",
               "NanumGothic ExtraBold (TrueType)"]
SYSTEM_CONTROL = "Modules\\Controls\\Grid\\ZornGrid.Ocx"
MSG_NO_CONNECTION = ("파일 서버에 연결 할 수 없습니다.\r지속적으로 문제 발생 시 본사에 문의 하시기 "
                     "바랍니다.\r")
MSG_LIBRARY = "설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다."
MSG_RETRY = "시스템 설치를 성공 하지 못 했습니다.\r재 시도 하시겠습니까?"


class Program:
    def __init__(self, index, panel, folder, archive, updater, link, exe, params="",
                 system=True, own_control=None):
        self.index, self.panel, self.folder, self.archive = index, panel, folder, archive
        self.updater, self.link, self.exe, self.params = updater, link, exe, params
        self.system, self.own_control = system, own_control


PROGRAMS = [
    Program(0, "pnl_CorpInstall", "zorn_ERP10", "zorn_ERP10.Zip", "zorn_Update10.EXE",
            "zorn_ERP10", "zorn_ERP10.EXE"),
    Program(1, "pnl_ShopInstall", "zorn_ERP10", "zorn_Pos10.ZIp", "zorn_Update10.EXE",
            "zorn_POS10", "zorn_POS10.EXE"),
    Program(2, "pnl_ScmInstall", "zorn_ERP10", "zorn_Scm10.ZIp", "zorn_Update10.EXE",
            "zorn_SCM10", "zorn_SCM10.EXE"),
    Program(3, "pnl_CTIInstall", "zorn_CTI10", "zorn_Cti10.ZIp", "zorn_CtiUpdate.EXE",
            "zorn_CTI10", "zorn_Cti10.exe", params="RUN zorn_Cti10.exe",
            own_control="Phone\\ZornPhone.ocx"),
    Program(4, "pnl_ETSInstall", "zorn_ETS9", "zorn_Ets9.Zip", "zorn_EtsUpdate.EXE",
            "zorn_Ets9", "zorn_Ets9.exe", system=False, own_control="ZornEts.OCX"),
]
ERP = PROGRAMS[0]
ETS = PROGRAMS[4]


def clean_machine():
    """Removes what an installation leaves on the machine."""
    for folder in ("zorn_ERP10", "zorn_CTI10", "zorn_ETS9"):
        shutil.rmtree(os.path.join(DRIVE_C, folder), ignore_errors=True)
    for link in glob.glob(os.path.join(desktop_folder()[0], "zorn_*.lnk")):
        os.remove(link)
    for font in FONTS:
        for path in glob.glob(os.path.join(DRIVE_C, "windows", "Fonts", font)):
            os.remove(path)
    # So that a value found afterwards is one this run wrote.
    delete_registry_all([("HKLM", FONT_TABLE, face) for face in FONT_VALUES] +
                        [("HKCU", CONTROL_KEY, None), ("HKCU", REG_KEY, "시스템설치")] +
                        recorded_releases() + installation_entries())
    forget_installation_records()


def recorded_releases():
    """The release numbers the PC recorded, and the file servers it saw with TLS: an elevated
    run's (the machine's) and a user's; as delete_registry_all takes them."""
    items = []
    for hive in ("HKLM", "HKCU"):
        items += [(hive, REG_KEY, f"InstalledRelease_{p}") for p in PROGRAM_NAMES]
        items.append((hive, REG_KEY + "\\TlsServers", None))
    return items


def forget_releases():
    delete_registry_all(recorded_releases())


def installation_entries():
    """The programs-list entries of earlier installations, as delete_registry_all takes them."""
    return [(hive, f"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamsel_{p}", None)
            for hive in ("HKLM", "HKCU") for p in PROGRAM_NAMES]


def forget_installation_records():
    for folder in (os.path.join(DRIVE_C, "ProgramData", "Tamsel", "Uninstall"),
                   os.path.join(DRIVE_C, "users", user_name(), "AppData", "Local", "Tamsel",
                                "Uninstall")):
        shutil.rmtree(folder, ignore_errors=True)


def forget_installations():
    """The programs-list entries and the installation records earlier installations left."""
    delete_registry_all(installation_entries())
    forget_installation_records()


class InstallTestCase(unittest.TestCase):
    """One demo site and its file server for the class; a clean machine for each test."""
    rate = 0
    send_buffer = 0  # the file server's, per data connection (DemoFileServer)

    @classmethod
    def setUpClass(cls):
        root = tempfile.mkdtemp(prefix="zorn-site-")
        cls.site = build_demo_site(root, payload_mb=1)
        cls.services = DemoServices(root, rate=cls.rate, addresses=("127.0.0.1", "127.0.0.2"),
                                    send_buffer=cls.send_buffer)
        cls.ftp, cls.service = cls.services.ftp, cls.services.service

    @classmethod
    def tearDownClass(cls):
        cls.services.stop()

    def setUp(self):
        clean_machine()
        self.addCleanup(clean_machine)

    def installer(self, args=(), log=False):
        installer = Installer(deployment={"CustInfoBase": self.service.base,
                                          "ScrambleKey": SCRAMBLE_KEY}, args=args, log=log)
        installer.start()
        self.addCleanup(installer.stop)
        return installer

    def select(self, installer, program, user="DEMO", password="Demo1234", inout=None):
        """Logs in and confirms the program's installation."""
        installer.driver("settext", "txt_UserID", user)
        installer.driver("settext", "txt_Password", password)
        installer.click("btn_Login")
        installer.answer("OK")
        if inout is not None:
            installer.driver("select", "cmb_InOut", str(inout))
        installer.click(program.panel)
        installer.answer("YES")

    def erp_downloading(self):
        """An ERP installation, once its system archive is downloading."""
        installer = self.installer()
        self.select(installer, ERP)
        installer.driver("wait-text", "lblFile", "시스템 파일 다운로드 중....", "60000")
        return installer

    def boxes_until(self, installer, text, limit=6):
        """Answers OK to every box up to the one with text; returns the texts before it."""
        seen = []
        for _ in range(limit):
            box = installer.driver("wait-box", "60000")[0]
            if box["text"] == text:
                return seen
            seen.append(box["text"])
            installer.answer("OK")
        self.fail(f"no box {text!r}; saw {seen}")

    def site_file_moved(self, name):
        """Takes a file off the server for the test; returns a function that puts it back."""
        path = os.path.join(self.site, name)
        hidden = path + ".away"
        os.rename(path, hidden)
        restore = lambda: os.path.exists(hidden) and os.rename(hidden, path)
        self.addCleanup(restore)
        return restore

    def assert_installed(self, program, installer_folder, host="127.0.0.1"):
        folder = os.path.join(DRIVE_C, program.folder)
        win_folder = f"C:\\{program.folder}\\"
        for name in ("ZipLib190.dll", program.updater, program.exe, "Lib/zorn_Core1.dat"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        modules = os.path.join(folder, "Modules")
        fonts = os.path.join(DRIVE_C, "windows", "Fonts")
        for font in FONTS:
            self.assertEqual(os.path.isfile(os.path.join(modules, font)), program.system, font)
            self.assertEqual(os.path.isfile(os.path.join(fonts, font)), program.system, font)
        for face, font in zip(FONT_VALUES, FONTS):
            self.assertEqual(registry_value("HKLM", FONT_TABLE, face),
                             font if program.system else None)
        self.assertEqual(registry_value("HKCU", REG_KEY, "시스템설치"), "Y")

        sections = read_ini(os.path.join(folder, "zorn_Update.ini"))
        config = dict(sections["CONFIG"])
        self.assertEqual(config["FTP_EXEC"], program.exe)
        self.assertEqual(config["FTP_HOST"], host)
        self.assertEqual(config["FTP_PORT"], str(self.ftp.port))
        self.assertEqual(config["FTP_USER"], scramble("zornftp"))
        self.assertEqual(config["FTP_PASS"], scramble("Ftp#Pass1"))
        if program.index == 3:
            self.assertEqual(len(sections["CTI_CONFIG"]), 25)
            self.assertEqual([k for k, _ in sections["CONFIG"]],
                             ["FTP_EXEC", "FTP_HOST", "FTP_PORT", "FTP_USER", "FTP_PASS"])

        started = self.updater_record(folder, program.updater)
        self.assertEqual(started["exe"].lower(), (win_folder + program.updater).lower())
        self.assertEqual(started["arguments"].strip(), program.params)
        self.assertEqual(started["folder"].rstrip("\\"), win_folder.rstrip("\\"))
        self.assertEqual(started["Path"], win_folder)
        # Wine gives every process an administrator's full token with its limited twin: the
        # elevated installer starts the updater with the twin, the user's rights.
        self.assertEqual(started["elevation"], "limited")

        registered = (registry_value("HKCU", CONTROL_KEY, "Registered") or "").split("|")
        registered = [p.lower() for p in registered if p]
        # The updater starts last: its configuration, its controls and its link are there.
        self.assertEqual(started["FTP_HOST"], host)
        self.assertEqual([p.lower() for p in started["registered"].split("|") if p], registered)
        self.assertIn(program.link + ".lnk", started["desktop links"].split("|"))
        expected = []
        if program.system:
            expected.append(win_folder + SYSTEM_CONTROL)
        if program.own_control:  # the program folder is walked after the modules folder
            expected += ([win_folder + SYSTEM_CONTROL] if program.system else [])
            expected.append(win_folder + program.own_control)
        self.assertEqual(sorted(registered), sorted(p.lower() for p in expected))

        desktop, win_desktop = desktop_folder()
        self.assertTrue(os.path.isfile(os.path.join(desktop, program.link + ".lnk")))
        shortcut = guidriver("shortcut", f"{win_desktop}\\{program.link}.lnk")[0]
        self.assertEqual(shortcut["target"].lower(), (win_folder + program.updater).lower())
        self.assertEqual(shortcut["arguments"], f'"RUN" "{program.exe}" ')
        self.assertEqual(shortcut["workingDir"].rstrip("\\"), win_folder.rstrip("\\"))
        self.assertEqual(shortcut["description"], program.link)

        left = [n for n in os.listdir(installer_folder) if n.lower().endswith(".zip")]
        self.assertEqual(left, [])

    def updater_record(self, folder, updater):
        """What the demo updater recorded of its start (it starts after the window closes)."""
        path = os.path.join(folder, os.path.splitext(updater)[0] + "_started.txt")
        for _ in range(100):
            if os.path.exists(path) and os.path.getsize(path) > 0:
                break
            time.sleep(0.1)
        with open(path, encoding="utf-8") as f:
            return dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)



class SignedSiteCase(InstallTestCase):
    """The class's demo site signed by a release key of its own (scripts/sign-release), which
    the deployment file names."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.key_dir = tempfile.mkdtemp(prefix="zorn-release-key-")
        key = os.path.join(cls.key_dir, "release.pem")
        line = subprocess.run([SIGN_RELEASE, "--new-key", key], check=True, capture_output=True,
                              text=True, timeout=60).stdout.strip()
        cls.release_key = line.removeprefix("ReleaseKey=")
        subprocess.run([SIGN_RELEASE, cls.site, key], check=True, capture_output=True,
                       timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.key_dir, ignore_errors=True)
        super().tearDownClass()

    def deployment(self):
        return {"CustInfoBase": self.service.base, "ScrambleKey": SCRAMBLE_KEY,
                "ReleaseKey": self.release_key}

class InstallRun(InstallTestCase):
    def test_each_program_installs_end_to_end(self):
        for program in PROGRAMS:
            with self.subTest(program=program.index):
                clean_machine()
                before = len(self.ftp.retrieved())
                i = self.installer()
                self.select(i, program)
                i.wait_closed()
                self.assert_installed(program, i.folder)
                retrieved = self.ftp.retrieved()[before:]
                self.assertEqual("zorn_System10.Zip" in retrieved, program.system)
                self.assertNotIn("zorn_Odac.Zip", retrieved)  # counted, never fetched

    def test_inner_and_outer_address(self):
        for inout, host in ((0, "127.0.0.2"), (1, "127.0.0.1")):  # 외부, 내부
            with self.subTest(inout=inout):
                clean_machine()
                i = self.installer()
                self.select(i, ETS, user="TWOSITE", password="Two12345", inout=inout)
                i.wait_closed()
                self.assertEqual(self.ftp.login_addresses()[-1], host)
                config = dict(read_ini(unix_path("C:\\zorn_ETS9\\zorn_Update.ini"))["CONFIG"])
                self.assertEqual(config["FTP_HOST"], host)

    def test_library_missing_ends_the_run(self):
        self.site_file_moved("ZipLib190.dll")
        i = self.installer()
        self.select(i, ERP)
        shown = self.boxes_until(i, MSG_LIBRARY)
        self.assertEqual(len(shown), 1, shown)  # the server's refusal first
        i.answer("OK")
        i.no_box(1000)
        self.assertFalse(i.exited(timeout=0))
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_ERP10.lnk")))

    def test_system_archive_placed_before_the_retry(self):
        put_back = self.site_file_moved("zorn_System10.Zip")
        i = self.installer()
        self.select(i, ERP)
        self.boxes_until(i, MSG_RETRY)  # size and download errors name the missing file
        self.assertEqual(registry_value("HKCU", REG_KEY, "시스템설치"), "N")
        logins = len(self.ftp.login_addresses())
        put_back()
        i.answer("YES")
        i.wait_closed()
        self.assertEqual(len(self.ftp.login_addresses()), logins)  # no new login
        self.assert_installed(ERP, i.folder)

    def test_damaged_program_archive_asks_the_retry_question(self):
        path = os.path.join(self.site, "zorn_ERP10.Zip")
        with open(path, "rb") as f:
            good = f.read()
        self.addCleanup(lambda: open(path, "wb").write(good))
        damaged = bytearray(good)
        for offset in range(len(good) // 3, len(good) // 3 + 4096):
            damaged[offset] ^= 0x5A
        with open(path, "wb") as f:
            f.write(damaged)
        i = self.installer()
        self.select(i, ERP)
        shown = self.boxes_until(i, MSG_RETRY)  # first the entry that failed, and why
        self.assertRegex(" ".join(shown), r"^Lib\\zorn_Core\d\.dat: CRC error\r$")
        i.answer("NO")
        i.no_box(1000)
        self.assertFalse(i.exited(timeout=0))
        self.assertEqual(registry_value("HKCU", REG_KEY, "시스템설치"), "N")
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_ERP10.lnk")))

    def test_unreachable_server_names_every_attempt(self):
        service = CustInfoService(ftp_port=self.closed_port())
        self.addCleanup(service.stop)
        i = Installer(deployment={"CustInfoBase": service.base, "ScrambleKey": SCRAMBLE_KEY})
        i.start()
        self.addCleanup(i.stop)
        self.select(i, ERP)
        box = i.driver("wait-box", "60000")[0]
        self.assertTrue(box["text"].startswith(MSG_NO_CONNECTION), box)
        attempts = box["text"][len(MSG_NO_CONNECTION):]
        for n in range(1, 5):
            self.assertIn(f"Exception [retry {n}]", attempts)
        i.answer("OK")
        i.no_box(1000)
        self.assertFalse(i.exited(timeout=0))

    def test_failing_control_stops_before_the_shortcut(self):
        bad = os.path.join(BIN, "democontrol_fails.dll")
        system = os.path.join(self.site, "zorn_System10.Zip")
        with open(system, "rb") as f:
            good = f.read()
        self.addCleanup(lambda: open(system, "wb").write(good))
        with zipfile.ZipFile(system, "a") as z:
            z.write(bad, "Controls/ZzBad.ocx")
        i = self.installer()
        self.select(i, ERP)
        box = i.driver("wait-box", "120000")[0]
        self.assertEqual(box["text"], "OLE error 80040201")  # the control's own failure code
        i.answer("OK")
        i.no_box(1000)
        self.assertFalse(i.exited(timeout=0))
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_ERP10.lnk")))

    def test_a_control_the_run_did_not_bring_is_not_loaded(self):
        """A control placed in the modules folder by someone else (the folder lets every user
        write) is neither loaded nor registered; the activity log names it."""
        planted = unix_path("C:\\zorn_ERP10\\Modules\\Planted\\Evil.ocx")
        os.makedirs(os.path.dirname(planted))
        shutil.copy(os.path.join(BIN, "democontrol_planted.dll"), planted)
        i = self.installer()
        self.select(i, ERP)
        i.wait_closed()
        self.assert_installed(ERP, i.folder)  # the run's own control only
        self.assertIsNone(registry_value("HKCU", CONTROL_KEY, "Loaded"))  # its code never ran
        self.assertTrue(any(line.endswith("C:\\zorn_ERP10\\Modules\\Planted\\Evil.ocx")
                            for line in i.log_lines()), i.log_lines())

    @staticmethod
    def closed_port():
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        return port


class SlowInstallRun(InstallTestCase):
    """A throttled server, so that a download lasts while the test acts."""
    rate = 768

    def test_the_window_answers_at_every_moment_of_a_run(self):
        """The throttled server sends in bursts with pauses of up to two seconds: from the
        confirmation to its close the window answers within a second all the same (the
        operator's 처음화면 and a driver's list of the controls among them)."""
        i = self.installer(log=True)
        self.select(i, ERP)
        i.click("btn_MoveMain")
        watch = i.driver("watch-answers", "170000")[0]
        self.assertFalse(watch["open"], watch)  # the run ended and closed the window
        self.assertLess(watch["slowest_ms"], 1000, (watch, i.log_text()))
        i.wait_closed()
        self.assert_installed(ERP, i.folder)

    def test_stop_then_retry_button_finishes(self):
        i = self.erp_downloading()
        i.click("btn_Stop")
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("NO")
        self.assertEqual(i.get("btn_Stop")["text"], "재시도(&R)")
        i.click("btn_Stop")
        i.wait_closed()
        self.assert_installed(ERP, i.folder)

    def test_a_download_cut_by_closing_goes_on_in_the_next_run(self):
        """Stopped, and the window closed: the next start in the same folder continues the
        part that the download left, and its log says from which byte."""
        i = self.installer(log=True)
        self.select(i, ERP)
        i.driver("wait-text", "lblFile", "시스템 파일 다운로드 중....", "60000")
        i.click("btn_Stop")
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("NO")
        i.click("btn_Close")
        self.assertTrue(i.exited())
        self.assertEqual(i.exit_code(), 0)
        part = os.path.getsize(os.path.join(i.folder, "zorn_System10.Zip.part"))
        self.assertGreater(part, 0)

        i.start()
        self.select(i, ERP)
        i.wait_closed()
        self.assert_installed(ERP, i.folder)
        second_run = i.log_text().split("==== zorn_Install ")[2]
        self.assertEqual(re.findall(r"  file (\S+): \d+ bytes in .*, resumed from (\d+)$",
                                    second_run, re.MULTILINE),
                         [("zorn_System10.Zip", str(part))], second_run)

    def test_retry_after_a_declined_selection_installs_the_stopped_program(self):
        i = self.erp_downloading()
        i.click("btn_Stop")
        self.assertEqual(self.boxes_until(i, MSG_RETRY), ["Operation aborted"])
        i.answer("NO")
        i.click(PROGRAMS[3].panel)  # CTI asked about, and declined
        self.assertEqual(i.answer("NO")["text"], "CTI10 프로그램을 설치 하시겠습니까?")
        self.assertEqual(i.get("btn_Stop")["text"], "재시도(&R)")
        i.click("btn_Stop")
        i.wait_closed()
        self.assert_installed(ERP, i.folder)
        cti = os.path.join(DRIVE_C, "zorn_CTI10")
        self.assertEqual(os.listdir(cti), ["zorn_Update.ini"])  # the declined keys only

    def test_selection_during_a_run_starts_nothing(self):
        i = self.erp_downloading()
        i.click("pnl_CTIInstall")
        i.no_box(1000)  # no second confirmation question
        self.assertFalse(os.path.exists(unix_path("C:\\zorn_CTI10")))
        i.wait_closed()
        self.assert_installed(ERP, i.folder)

    def test_configuration_file_not_writable(self):
        i = self.erp_downloading()
        ini = unix_path("C:\\zorn_ERP10\\zorn_Update.ini")
        os.remove(ini)
        os.mkdir(ini)  # a folder in its place: no write can succeed, not even as root
        box = i.driver("wait-box", "120000")[0]
        self.assertEqual(box["text"], "Unable to write to C:\\zorn_ERP10\\zorn_Update.ini")
        i.answer("OK")
        i.no_box(1000)
        self.assertFalse(i.exited(timeout=0))
        self.assertIsNone(registry_value("HKCU", CONTROL_KEY, "Registered"))
        self.assertFalse(os.path.exists(os.path.join(desktop_folder()[0], "zorn_ERP10.lnk")))


if __name__ == "__main__":
    unittest.main()
