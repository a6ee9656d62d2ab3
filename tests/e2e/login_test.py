"""From login to a written configuration, against the demo customer-information service
and the real window: the messages, the panels, the reachability log and zorn_Update.ini."""
import os
import shutil
import socket
import tempfile
import unittest

from tests.e2e.harness import Certificate, CustInfoService, DemoServices, Installer, unix_path

PANELS = ["pnl_CorpInstall", "pnl_ShopInstall", "pnl_ScmInstall", "pnl_CTIInstall", "pnl_ETSInstall"]
LABELS = ["lbl_CorpMsg1", "lbl_CorpMsg2", "lbl_ShopMsg1", "lbl_ScmMsg1", "lbl_CtiMsg1", "lbl_EtsMsg1"]
CONNECTION_KEYS = ["VENDOR", "DBINIP", "DBOUTIP", "DBNEWIP", "DBREALIP", "DBINPORT", "DBOUTPORT",
                   "DBNEWPORT", "DBINSID", "DBOUTSID", "DBNEWSID", "DBUSER", "DBPW", "FTPINIP",
                   "FTPOUTIP", "FTPPORT", "FTPUSER", "FTPPASS", "FTPADMIN", "FTPADMINPASS",
                   "FTPPASSIVE", "WEBINADDR", "WEBOUTADDR", "INOUT", "VENDERCD"]
SCRAMBLE_KEY = 4660


def scramble(text, key=SCRAMBLE_KEY, multiplier=52845, addend=22719):
    """The installed programs' reading of a scrambled value, written independently."""
    if not text.strip(" \t\r\n"):
        return ""
    out = []
    for ch in text:
        o = (ord(ch) & 0xFF) ^ (key >> 8)
        key = ((o + key) * multiplier + addend) & 0xFFFF
        out.append(f"{o:02X}")
    return "".join(out)


def read_ini(path):
    """Sections of an INI file in code page 949, each a list of (key, value) in file order."""
    with open(path, "rb") as f:
        text = f.read().decode("cp949")
    sections, current = {}, None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], [])
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current.append((key, value))
    return sections


class Login(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The customer's file server, empty: the installation that a Yes starts ends at its
        # first download.
        cls.services = DemoServices(tempfile.mkdtemp(prefix="zorn-empty-site-"))
        cls.service = cls.services.service

    @classmethod
    def tearDownClass(cls):
        cls.services.stop()

    def setUp(self):
        self.addCleanup(self.remove_programs)
        self.remove_programs()

    @staticmethod
    def remove_programs():
        for folder in ("C:\\zorn_ERP10", "C:\\zorn_CTI10"):
            shutil.rmtree(unix_path(folder), ignore_errors=True)

    def installer(self, base=None):
        return Installer(deployment={"CustInfoBase": base or self.service.base,
                                     "ScrambleKey": SCRAMBLE_KEY})

    @staticmethod
    def log_in(installer, user, password):
        installer.driver("settext", "txt_UserID", user)
        installer.driver("settext", "txt_Password", password)
        installer.click("btn_Login")

    def assert_panels(self, installer, enabled):
        controls = installer.controls()
        for name in PANELS + LABELS:
            self.assertEqual(controls[name]["enabled"], enabled, name)

    def test_login_then_erp_selection_writes_the_configuration(self):
        with self.installer() as i:
            self.log_in(i, "DEMO", "Demo1234")
            box = i.answer("OK")
            self.assertEqual(box["caption"], "Information")
            self.assertEqual(box["text"], "사용자 인증에 성공 했습니다.\rDEMO님 설치 프로그램을 선택 하세요")
            self.assert_panels(i, True)
            self.assertEqual(i.get("lbl_Vendor")["text"], "[T0001/DEMO] 탐셀상사 본점")
            self.assertEqual(i.get("lblFile")["text"],
                             "설치 시스템 접속 체크 중 입니다. 잠시만 기다리세요...")
            i.no_box()
            self.assertEqual(i.log_lines(), [])  # the file server answered the connect test

            i.click("pnl_CorpInstall")
            box = i.answer("YES")
            self.assertEqual(box["caption"], "Confirm")
            self.assertEqual(box["text"], "본사ERP10 프로그램을 설치 하시겠습니까?")
            i.answer("OK")  # the server's refusal of the missing library
            self.assertEqual(i.answer("OK")["text"],
                             "설치 시스템 파일을 받지 못 했습니다. 재 시도 하시기 바랍니다.")
            i.no_box()

            sections = read_ini(unix_path("C:\\zorn_ERP10\\zorn_Update.ini"))
            config = sections["CONFIG"]
            self.assertEqual([k for k, _ in config], CONNECTION_KEYS + ["FTP_EXEC"])
            values = dict(config)
            self.assertEqual(values["VENDOR"], "[T0001/DEMO] 탐셀상사 본점")
            self.assertEqual(values["INOUT"], "외부")
            self.assertEqual(values["DBINIP"], scramble("192.168.10.5"))
            self.assertEqual(values["DBPW"], scramble("Db#Pass1"))
            self.assertEqual(values["FTPPASSIVE"], scramble("True"))
            self.assertEqual(values["VENDERCD"], scramble("T0001"))
            self.assertEqual(values["DBNEWPORT"], scramble("1522"))
            self.assertEqual(values["FTP_EXEC"], "zorn_ERP10.EXE")
            self.assertTrue(os.path.isdir(unix_path("C:\\zorn_ERP10")))

    def test_declined_cti_selection_leaves_keys_but_no_program(self):
        with self.installer() as i:
            self.log_in(i, "DEMO", "Demo1234")
            i.answer("OK")
            i.click("pnl_CTIInstall")
            box = i.answer("NO")
            self.assertEqual(box["text"], "CTI10 프로그램을 설치 하시겠습니까?")
            sections = read_ini(unix_path("C:\\zorn_CTI10\\zorn_Update.ini"))
            self.assertEqual([k for k, _ in sections["CTI_CONFIG"]], CONNECTION_KEYS)
            self.assertNotIn("CONFIG", sections)  # no FTP_EXEC without a Yes

    def test_blank_id_or_password_is_refused_before_anything_changes(self):
        with self.installer() as i:
            self.log_in(i, "DEMO", "Demo1234")
            i.answer("OK")
            for user, password, text in [(" \t", "x", "사용자 ID를 입력하지 않았습니다.."),
                                         ("DEMO", " ", "DEMO님 비밀번호를 입력하지 않았습니다..")]:
                with self.subTest(user=user):
                    self.log_in(i, user, password)
                    self.assertEqual(i.answer("OK")["text"], text)
                    i.no_box()
                    self.assert_panels(i, True)  # no request was made, nothing changed
                    self.assertEqual(i.get("lbl_Vendor")["text"], "[T0001/DEMO] 탐셀상사 본점")

    def test_an_accepted_login_opens_the_panels_and_each_refusal_closes_them(self):
        cases = [
            ("DEMO", "demo1234", ["DEMO님 비밀번호가 일치 하지 않습니다.\r\r비밀번호는 대소문자를 확인합니다."]),
            ("OLDVER", "Old1234", ["사용자 버전이 일치 하지 않습니다.\r\r설치하시는 ERP Version을 확인하십시요."]),
            ("NOVER", "NoVer1234", ["사용자 버전이 일치 하지 않습니다.\r\r설치하시는 ERP Version을 확인하십시요."]),
            ("BLANKVER", "Blank1234", ["사용자 버전이 일치 하지 않습니다.\r\r설치하시는 ERP Version을 확인하십시요."]),
            ("ONEITEM", "x", ["ONEITEM님 사용자 인증을 할 수 없습니다."]),
            ("NOBODY", "x", ["NOBODY님 사용자 인증을 할 수 없습니다."]),  # an empty record
            ("GARBAGE", "x", ["GARBAGE님 사용자 인증을 할 수 없습니다."]),  # not Base64 at all
            ("BROKEN", "x", ["get error:HTTP/1.1 500 Internal Server Error",
                             "BROKEN님 사용자 인증을 할 수 없습니다."]),
        ]
        with self.installer() as i:
            # A Korean ID with a blank reaches the service intact and opens the panels.
            self.log_in(i, "관리자 1", "Admin1234")
            self.assertEqual(i.answer("OK")["text"],
                             "사용자 인증에 성공 했습니다.\r관리자 1님 설치 프로그램을 선택 하세요")
            self.assertEqual(self.service.requests()[-1]["id"], "1 자리관")
            self.assertEqual(i.get("lbl_Vendor")["text"], "[T0005/관리자 1] 관리자 회사")
            self.assert_panels(i, True)
            for user, password, texts in cases:
                with self.subTest(user=user, password=password):
                    self.log_in(i, user, password)
                    shown = [i.answer("OK")["text"] for _ in texts]
                    self.assertEqual(shown, texts)
                    i.no_box()
                    self.assert_panels(i, False)
                    self.assertEqual(i.get("lbl_Vendor")["text"], "◈사용자 확인 후 프로그램 설치를 클릭 해 주세요.")

    def test_service_that_is_not_there(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()  # nothing listens here
        with self.installer(base=f"http://127.0.0.1:{port}") as i:
            self.log_in(i, "DEMO", "Demo1234")
            first = i.answer("OK")
            self.assertTrue(first["text"].startswith("get error:"), first)
            self.assertEqual(i.answer("OK")["text"], "DEMO님 사용자 인증을 할 수 없습니다.")
            self.assert_panels(i, False)

    def test_service_that_does_not_answer_gives_up(self):
        with self.installer() as i:
            self.log_in(i, "SLOW", "x")
            first = i.answer("OK", ms=60000)
            self.assertEqual(first["text"], "get error:The operation timed out")
            self.assertEqual(i.answer("OK")["text"], "SLOW님 사용자 인증을 할 수 없습니다.")


class Https(unittest.TestCase):
    """The service at an https address: the system's TLS checks the certificate."""

    # What the login shows when the system refuses the certificate: Windows names the problem
    # (a secure-failure notification); Wine's WinHTTP reports a failed secure channel only.
    REFUSALS = {"get error:The server's certificate was refused: it was not issued by a trusted authority",
                "get error:The secure connection to the server could not be set up"}

    def setUp(self):
        self.ftp = socket.socket()
        self.ftp.bind(("127.0.0.1", 0))
        self.ftp.listen(16)
        self.addCleanup(self.ftp.close)
        self.certificate = Certificate()
        self.addCleanup(self.certificate.remove)
        self.service = CustInfoService(ftp_port=self.ftp.getsockname()[1],
                                       certificate=self.certificate)
        self.addCleanup(self.service.stop)

    def installer(self):
        return Installer(deployment={"CustInfoBase": self.service.base})

    def test_a_certificate_the_system_does_not_trust_is_refused_before_any_request(self):
        with self.installer() as i:
            Login.log_in(i, "DEMO", "Demo1234")
            self.assertIn(i.answer("OK")["text"], self.REFUSALS)
            self.assertEqual(i.answer("OK")["text"], "DEMO님 사용자 인증을 할 수 없습니다.")
            i.no_box()
            self.assertFalse(i.get("pnl_CorpInstall")["enabled"])
        self.assertEqual(self.service.requests(), [])  # the user ID never left the PC

    def test_with_the_certificate_trusted_the_login_succeeds(self):
        self.certificate.trust()
        self.addCleanup(self.certificate.untrust)
        with self.installer() as i:
            Login.log_in(i, "DEMO", "Demo1234")
            self.assertEqual(i.answer("OK")["text"],
                             "사용자 인증에 성공 했습니다.\rDEMO님 설치 프로그램을 선택 하세요")
            self.assertTrue(i.get("pnl_CorpInstall")["enabled"])
        self.assertEqual([r["id"] for r in self.service.requests()], ["OMED"])


class Reachability(unittest.TestCase):
    def test_unreachable_file_server_is_logged_and_the_window_stays(self):
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        port = closed.getsockname()[1]
        closed.close()
        service = CustInfoService(ftp_port=port)
        try:
            with Installer(deployment={"CustInfoBase": service.base}) as i:
                Login.log_in(i, "DEMO", "Demo1234")
                i.answer("OK")
                i.no_box(1500)  # no message about the file server
                lines = i.log_lines()
                self.assertEqual(len(lines), 4, lines)  # two addresses, two lines each
                self.assertRegex(lines[0], r"^\d{8} \d\d:\d\d:\d\d연결실패 : 127\.0\.0\.1$")
                self.assertIn(f"테스트 실패 IP Address : 127.0.0.1:{port}", lines[1])
                controls = i.controls()
                self.assertTrue(controls["pnl_CorpInstall"]["enabled"])
        finally:
            service.stop()


if __name__ == "__main__":
    unittest.main()
