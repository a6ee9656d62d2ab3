"""Installations from a file server that offers explicit TLS, with a certificate for 127.0.0.1
that the prefix trusts for the time of the class (as a customer's PC trusts its file
server's): through the window with the deployment's default (FtpTls=auto), and without it
under /FTPTLS=REQUIRE. The program is installed as from a plain server, the installation log
says that the link was protected and why, and the server saw every login over TLS."""
import os
import shutil
import subprocess
import tempfile
import time

from tests.e2e.harness import (FTP_SERVER, Certificate, CustInfoService, DemoFileServer,
                               RegistryValue, SilentInstaller, build_demo_site, registry_value)
from tests.e2e.install_test import ETS, REG_KEY, InstallTestCase
from tests.e2e.login_test import SCRAMBLE_KEY

PROTECTED = "  file server link: protected by TLS 1."


class TlsFileServer(DemoFileServer):
    """The demo file server (tools/demosite/ftp_server.py) with the certificate's TLS, on a
    free port of 127.0.0.1; its log lines and retrieved files as DemoFileServer's."""

    def __init__(self, root, certificate):
        self.dir = tempfile.mkdtemp(prefix="zorn-ftps-")
        self.log = os.path.join(self.dir, "server.log")
        port_file = os.path.join(self.dir, "port")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", FTP_SERVER, "--root", root, "--port-file", port_file,
             "--log", self.log, "--tls-cert", certificate.pem, "--tls-key", certificate.key],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.time() + 10
        while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError("the TLS file server did not start")
            time.sleep(0.1)
        with open(port_file) as f:
            self.port = int(f.read().strip())

    def protected_logins(self):
        return sum(" protected by TLS" in line for line in self.log_lines())

    def logins(self):
        return sum(" login " in line and " on " in line for line in self.log_lines())


class TlsInstall(InstallTestCase):
    @classmethod
    def setUpClass(cls):
        cls.certificate = Certificate()
        cls.certificate.trust()
        cls.root = tempfile.mkdtemp(prefix="zorn-site-")
        cls.site = build_demo_site(cls.root, payload_mb=1)
        cls.ftp = TlsFileServer(cls.root, cls.certificate)
        cls.service = CustInfoService(ftp_port=cls.ftp.port)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.ftp.stop()
        shutil.rmtree(cls.root, ignore_errors=True)
        cls.certificate.untrust()
        cls.certificate.remove()

    def assert_protected(self, log, setting):
        lines = [line for line in log.splitlines() if "  file server link: " in line]
        self.assertTrue(lines, log)
        for line in lines:
            self.assertIn(PROTECTED, line)
            self.assertTrue(line.endswith(f" (FtpTls={setting})"), line)
        self.assertGreater(self.ftp.logins(), 0)
        self.assertEqual(self.ftp.protected_logins(), self.ftp.logins())

    def test_the_window_installs_over_tls(self):
        i = self.installer(log=True)
        self.select(i, ETS)
        i.wait_closed()
        self.assert_installed(ETS, i.folder)
        self.assert_protected(i.log_text(), "auto")

    def test_a_server_that_offered_tls_is_refused_when_it_answers_plain(self):
        """FtpTls=auto: the server that completed TLS is recorded (machine-wide: the run is
        elevated); a server recorded so that answers without TLS (here a plain server whose
        record a test writes, as if it had offered TLS yesterday) is refused before USER."""
        i = SilentInstaller({"CustInfoBase": self.service.base, "ScrambleKey": SCRAMBLE_KEY})
        self.addCleanup(i.remove)
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []), i.log_text())
        servers = REG_KEY + "\\TlsServers"
        self.assertEqual(registry_value("HKLM", servers, f"127.0.0.1:{self.ftp.port}"), "seen")

        plain = DemoFileServer(self.root)
        self.addCleanup(plain.stop)
        service = CustInfoService(ftp_port=plain.port)
        self.addCleanup(service.stop)
        with RegistryValue("HKLM\\" + servers, f"127.0.0.1:{plain.port}", "REG_SZ", "seen"):
            j = SilentInstaller({"CustInfoBase": service.base, "ScrambleKey": SCRAMBLE_KEY})
            self.addCleanup(j.remove)
            self.assertEqual(j.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
        self.assertIn("but this server offered TLS before: plain FTP is refused", j.log_text())
        self.assertEqual([line for line in plain.log_lines() if " login " in line or "USER" in line],
                         [])

    def test_a_silent_install_that_requires_tls(self):
        i = SilentInstaller({"CustInfoBase": self.service.base, "ScrambleKey": SCRAMBLE_KEY})
        self.addCleanup(i.remove)
        code, windows = i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS", "/FTPTLS=REQUIRE")
        self.assertEqual((code, windows), (0, []), i.log_text())
        self.assert_installed(ETS, i.folder)
        self.assert_protected(i.log_text(), "require")
        self.assertIn("  command line: /SILENT /USER=DEMO /PROGRAM=ETS /FTPTLS=REQUIRE", i.log_text())
