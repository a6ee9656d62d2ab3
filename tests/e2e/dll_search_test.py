"""DLLs left in the installer's folder under the names of system DLLs are never loaded.

Five DLLs named winhttp, iphlpapi, comctl32, version and uxtheme, each leaving a marker
file when loaded, lie beside the installer, and Wine is told to prefer such native DLLs
over its own for those names. A program that loads them the default way picks them up; the
installer, driven through login and program selection, must load none beyond those that
Wine's own start-up loads before any code of a program runs: Wine's user32 imports
version.dll (Windows' user32 does not), so under Wine a program that does nothing at all
takes the planted version.dll. That program's markers are the baseline."""
import contextlib
import glob
import os
import shutil
import socket
import unittest

from tests.e2e.harness import CustInfoService, Installer, RegistryValue, unix_path, wine

PLANTED = os.environ.get("ZORN_PLANTED", os.path.join(os.path.dirname(os.environ.get(
    "ZORN_BIN", "build/win64/bin")), "planted"))
NAMES = ["winhttp", "iphlpapi", "comctl32", "version", "uxtheme"]


def prefer_native(program):
    """Wine's per-program setting: these DLL names are taken native first."""
    stack = contextlib.ExitStack()
    key = f"HKCU\\Software\\Wine\\AppDefaults\\{program}\\DllOverrides"
    for name in NAMES:
        stack.enter_context(RegistryValue(key, name, "REG_SZ", "native,builtin"))
    return stack


class PlantedDlls(unittest.TestCase):
    def setUp(self):
        self.ftp = socket.socket()
        self.ftp.bind(("127.0.0.1", 0))
        self.ftp.listen(16)
        self.addCleanup(self.ftp.close)
        self.service = CustInfoService(ftp_port=self.ftp.getsockname()[1])
        self.addCleanup(self.service.stop)
        self.addCleanup(shutil.rmtree, unix_path("C:\\zorn_ERP10"), True)

    def plant(self, folder):
        for name in NAMES:
            shutil.copy(os.path.join(PLANTED, name + ".dll"), folder)

    @staticmethod
    def markers(folder):
        return sorted(os.path.basename(m) for m in glob.glob(os.path.join(folder, "*.loaded")))

    def run_probe(self, *names):
        """Markers left by load_by_name.exe run among the planted DLLs with these names."""
        folder = Installer().folder  # only its fresh folder on drive C: is used
        self.addCleanup(shutil.rmtree, folder, True)
        self.plant(folder)
        probe = shutil.copy(os.path.join(PLANTED, "load_by_name.exe"), folder)
        with prefer_native("load_by_name.exe"):
            wine(probe, *names, cwd=folder)
        return self.markers(folder)

    def baseline(self):
        """What Wine's own start-up takes from the program's folder."""
        markers = self.run_probe()
        self.assertLessEqual(set(markers), {"version.dll.loaded"})
        return markers

    def test_a_program_that_loads_by_name_takes_the_planted_dlls(self):
        self.assertEqual(self.run_probe(*[n + ".dll" for n in NAMES]),
                         sorted(n + ".dll.loaded" for n in NAMES))

    def test_the_installer_loads_none_of_them_through_login_and_selection(self):
        installer = Installer(deployment={"CustInfoBase": self.service.base})
        self.plant(installer.folder)
        with prefer_native("zorn_Install.exe"), installer as i:
            i.driver("settext", "txt_UserID", "DEMO")
            i.driver("settext", "txt_Password", "Demo1234")
            i.click("btn_Login")
            self.assertEqual(i.answer("OK")["text"],
                             "사용자 인증에 성공 했습니다.\rDEMO님 설치 프로그램을 선택 하세요")
            i.no_box()
            i.click("pnl_CorpInstall")
            self.assertEqual(i.answer("YES")["text"], "본사ERP10 프로그램을 설치 하시겠습니까?")
            i.no_box()
            self.assertTrue(os.path.exists(unix_path("C:\\zorn_ERP10\\zorn_Update.ini")))
            self.assertEqual(self.markers(i.folder), self.baseline())


if __name__ == "__main__":
    unittest.main()
