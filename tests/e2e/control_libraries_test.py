"""A runtime impostor that a user of the PC leaves where a control would load it (the program
folder lets every user write) is never loaded by an installation: a DLL with the name of the
library the demo control imports, ZornRuntime.dll, and its export, put into the ETS program's
folder before the run (the release brings that library to the Modules folder only). The
control is not registered, the run ends as a refused registration ends it, and the log and the
window's box name the file. The impostor leaves "ZornRuntime.dll.loaded" beside itself when
loaded; the marker stays absent."""
import os
import shutil
import unittest

from tests.e2e.harness import BIN, DRIVE_C, registry_value
from tests.e2e.install_test import CONTROL_KEY, ETS
from tests.e2e.silent_test import SilentCase

IMPOSTOR = os.path.join(BIN, "impostor", "ZornRuntime.dll")
CONTROL = f"C:\\{ETS.folder}\\{ETS.own_control}"
PLANTED = f"C:\\{ETS.folder}\\ZornRuntime.dll"


class RuntimeImpostor(SilentCase):
    def plant(self):
        """The impostor in the program folder, as a user of the PC may put it there."""
        folder = os.path.join(DRIVE_C, ETS.folder)
        os.makedirs(folder, exist_ok=True)
        return shutil.copy(IMPOSTOR, folder)

    def assert_never_loaded(self, planted):
        self.assertTrue(os.path.exists(planted))
        self.assertFalse(os.path.exists(planted + ".loaded"))
        self.assertIsNone(registry_value("HKCU", CONTROL_KEY, "Registered"))

    def test_unattended_the_control_is_not_registered_and_the_log_names_the_file(self):
        planted = self.plant()
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (1603, []))
        text = i.log_text()
        self.assertIn(f"  control not registered (a file it would load is not this run's): "
                      f"{CONTROL}: library not brought by this installation: {PLANTED}", text)
        self.assertIn(f"  exit 1603: installation failed: library not brought by this "
                      f"installation: {PLANTED}", self.last_line(i))
        self.assertNotIn("updater started", text)
        self.assert_never_loaded(planted)

    def test_the_window_names_the_file_in_its_box(self):
        planted = self.plant()
        installer = self.installer()
        self.select(installer, ETS)
        box = installer.answer("OK", ms=180000)
        self.assertEqual(box["text"], f"library not brought by this installation: {PLANTED}")
        self.assert_never_loaded(planted)


if __name__ == "__main__":
    unittest.main()
