"""The customer check through the proxy of the user's Internet settings, as on an office
network: the service's host name resolves nowhere but at the proxy (tools/proxy), the login
succeeds through it, the proxy saw the request and the installation log names the proxy."""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from tests.e2e.harness import DRIVE_C, ROOT, DemoServices, RegistryValue, SilentInstaller, end_process
from tests.e2e.login_test import SCRAMBLE_KEY

PROXY_SERVER = os.path.join(ROOT, "tools", "proxy", "proxy_server.py")
PROXY_ONLY_HOST = "custinfo.proxy-only.test"
CONNECTIONS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections"


class LoggingProxy:
    """tools/proxy/proxy_server.py on a free port of 127.0.0.1, mapping the proxy-only host
    name to 127.0.0.1; its log lines name each request."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zorn-proxy-")
        self.log = os.path.join(self.dir, "requests.log")
        port_file = os.path.join(self.dir, "port")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", PROXY_SERVER, "--port-file", port_file, "--log", self.log,
             "--map", f"{PROXY_ONLY_HOST}=127.0.0.1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.time() + 10
        while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
            if time.time() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError("the proxy did not start")
            time.sleep(0.1)
        with open(port_file) as f:
            self.port = int(f.read().strip())

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        end_process(self.process, ask=self.process.terminate)
        shutil.rmtree(self.dir, ignore_errors=True)


def connection_settings(proxy, bypass):
    """The user's Internet settings as Windows keeps them and Wine's WinHTTP reads them (the
    value DefaultConnectionSettings; ProxyEnable and ProxyServer are not read): version 0x46,
    a change counter, the flags (1 direct, 2 fixed proxy, 4 script, 8 detection), then the
    proxy list, the bypass list and the script's address, each with its length before it."""
    def counted(text):
        data = text.encode("ascii")
        return struct.pack("<I", len(data)) + data
    return (struct.pack("<III", 0x46, 1, 0x1 | 0x2) + counted(proxy) + counted(bypass)
            + counted("") + bytes(32)).hex()


class ThroughTheUsersProxy(unittest.TestCase):
    def setUp(self):
        # The customer's file server, empty: the check is what counts here.
        services = DemoServices(tempfile.mkdtemp(prefix="zorn-empty-site-"))
        self.addCleanup(services.stop)
        self.service = services.service
        self.proxy = LoggingProxy()
        self.addCleanup(self.proxy.stop)

    def test_a_silent_login_through_the_proxy_names_it_in_the_log(self):
        proxy = f"127.0.0.1:{self.proxy.port}"
        base = f"http://{PROXY_ONLY_HOST}:{self.service.port}"
        i = SilentInstaller({"CustInfoBase": base, "ScrambleKey": SCRAMBLE_KEY})
        self.addCleanup(i.remove)
        # A layout run: the login, then the downloads, which the empty server refuses.
        layout = tempfile.mkdtemp(prefix="layout-", dir=DRIVE_C)
        self.addCleanup(shutil.rmtree, layout, True)
        with RegistryValue(CONNECTIONS, "DefaultConnectionSettings", "REG_BINARY",
                           connection_settings(proxy, "<local>;*.corp.example")):
            i.run(f"/LAYOUT=C:\\{os.path.basename(layout)}", "/USER=DEMO", "/PROGRAM=ETS")
        log = i.log_text()
        self.assertIn(f"  customer check through proxy {proxy} (the user's Internet settings)",
                      log)
        self.assertIn("  verified: customer T0001 ", log)
        self.assertEqual(self.proxy.requests(),
                         [f"GET {base}/OnlineAS/asp/GetCustInfo.asp?ID=OMED"])
        self.assertEqual([r["id"] for r in self.service.requests()], ["OMED"])


if __name__ == "__main__":
    unittest.main()
