"""The fonts of an installation whose process may not write the machine's font table (an
operator without an administrator's rights; here the table's access list lets no one write
it). Windows keeps fonts installed for the current user alone only from Windows 10 version
1809 on, so the installer asks the system which version it runs: Wine answers as its own
version setting says. On Windows 7 nothing is installed, the window says that an
administrator must install the fonts, and the log says why; on Windows 10 the faces go to
the user's own fonts."""
import glob
import os
import time
import unittest

from tests.e2e.harness import (DRIVE_C, KeyAccess, RegistryValue, delete_registry,
                               registry_value, user_name)
from tests.e2e.install_test import ERP, FONT_TABLE, FONT_VALUES, FONTS, InstallTestCase

# Wine's version setting for one program (winecfg's "Applications" page writes it).
WINE_VERSION_KEY = "HKCU\\Software\\Wine\\AppDefaults\\zorn_Install.exe"
READ_ONLY = "D:(A;;KR;;;WD)"  # everyone may read the key, no one may write it
MSG_NEEDS_ADMINISTRATOR = ("글꼴을 설치하지 못 했습니다. 이 Windows에서는 관리자만 글꼴을 설치할 수 "
                           "있습니다.\r프로그램 설치 후 관리자 권한으로 다시 실행하세요.")


def user_fonts():
    """The current user's fonts folder (unix path) and its Windows path."""
    name = user_name()
    return (os.path.join(DRIVE_C, "users", name, "AppData", "Local", "Microsoft", "Windows",
                         "Fonts"),
            f"C:\\users\\{name}\\AppData\\Local\\Microsoft\\Windows\\Fonts")


def remove_user_fonts():
    for font in FONTS:
        for path in glob.glob(os.path.join(user_fonts()[0], font)):
            os.remove(path)
    for face in FONT_VALUES:
        delete_registry("HKCU", FONT_TABLE, face)


class FontsWithoutTheMachinesTable(InstallTestCase):
    def setUp(self):
        super().setUp()
        remove_user_fonts()
        self.addCleanup(remove_user_fonts)

    def install_erp(self, version):
        """An ERP installation in the window with the machine's font table closed, Wine
        answering as the version; returns the boxes shown during the run and the log."""
        with RegistryValue(WINE_VERSION_KEY, "Version", "REG_SZ", version), \
                KeyAccess("HKLM", FONT_TABLE, READ_ONLY):
            i = self.installer(log=True)
            self.select(i, ERP)
            shown = []
            deadline = time.time() + 300
            while not i.exited(timeout=1) and time.time() < deadline:
                box = i.driver("wait-box", "1000", check=False)
                if box and "text" in box[0]:
                    shown.append(box[0]["text"])
                    i.answer("OK")
            self.assertEqual(i.exit_code(), 0)
        return shown, i.log_text()

    def test_the_windows_version_decides_between_the_users_fonts_and_an_administrator(self):
        folder, win_folder = user_fonts()
        cases = [
            # Wine's version, the system line of the log, the boxes, the log's fonts line
            ("win7", "Windows 6.1", [MSG_NEEDS_ADMINISTRATOR],
             "fonts: none installed (the machine's font table needs an administrator)"),
            ("win10", "Windows 10.0", [],
             "fonts: " + ", ".join(f"{win_folder}\\{font}" for font in FONTS)),
        ]
        for version, system, boxes, fonts_line in cases:
            with self.subTest(version=version):
                self.doCleanups()
                self.setUp()
                shown, log = self.install_erp(version)
                self.assertEqual(shown, boxes)
                self.assertIn(f"  system: {system} ", log)
                self.assertIn(f"  {fonts_line}\n", log)
                for font, face in zip(FONTS, FONT_VALUES):
                    self.assertFalse(os.path.exists(os.path.join(DRIVE_C, "windows", "Fonts",
                                                                 font)), font)
                    self.assertIsNone(registry_value("HKLM", FONT_TABLE, face))
                    kept = not boxes
                    self.assertEqual(os.path.isfile(os.path.join(folder, font)), kept, font)
                    self.assertEqual(registry_value("HKCU", FONT_TABLE, face),
                                     f"{win_folder}\\{font}" if kept else None)
                # The rest of the installation went on.
                self.assertEqual(registry_value("HKCU", "Software\\Tamsel\\Erp", "시스템설치"), "Y")


if __name__ == "__main__":
    unittest.main()
