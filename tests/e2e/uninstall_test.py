"""The programs-list entry and the removal: a silent installation writes the entry and the
installation record; the entry's QuietUninstallString, run as written, takes away the files,
the link, the configuration file, the control's registration, the release record and the
entry, and keeps what is not the installation's as installed (a user's file, a changed data
file). A file held open goes at the restart (3010); an installation without a record is
named as such and nothing is removed (1603) until an installation over it records it."""
import glob
import os
import shutil
import unittest

from tests.e2e.harness import (DRIVE_C, HeldFile, ProgramRun, default_log, desktop_folder,
                               guidriver, registry_value, simulated_restart, unix_path)
from tests.e2e.install_test import (ERP, ETS, PROGRAMS, REG_KEY, SYSTEM_CONTROL,
                                    forget_installations)

POS = PROGRAMS[1]
from tests.e2e.silent_test import SilentCase

ENTRY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamsel_ETS"
FOLDER = os.path.join(DRIVE_C, ETS.folder)
DATA_FILE = "Lib\\zorn_Core1.dat"  # a data file of the ETS archive
USER_FILE = "Lib\\my notes.txt"
UPDATER_NOTE = "zorn_EtsUpdate_started.txt"  # the demo updater's own record of its start
# The demo control's class, which its DllRegisterServer writes and DllUnregisterServer removes.
CONTROL_CLASS = "Software\\Classes\\CLSID\\{6D2A4B1E-7C39-4F0B-9E21-5A3C8D7E4F10}\\InprocServer32"
ENTRY_TEXTS = ("DisplayName", "DisplayVersion", "Publisher", "InstallLocation", "DisplayIcon",
               "InstallDate", "UninstallString", "QuietUninstallString")


def windows_split(command):
    """A command line as the programs list holds it: a quoted program, then blank-separated
    arguments (none of ours is quoted)."""
    assert command.startswith('"'), command
    program, rest = command[1:].split('"', 1)
    return program, rest.split()


def entry_hive():
    """The hive that holds the ETS entry (HKLM for an elevated run, HKCU otherwise), or None."""
    found = [h for h in ("HKLM", "HKCU") if registry_value(h, ENTRY, "DisplayName") is not None]
    assert len(found) <= 1, found
    return found[0] if found else None


def last_section(log_path):
    with open(log_path, encoding="utf-8") as f:
        return f.read().split("==== zorn_Install ")[-1]


def installed_files():
    return sorted(os.path.relpath(os.path.join(top, name), FOLDER)
                  for top, _, names in os.walk(FOLDER) for name in names)


class Uninstall(SilentCase):
    def install(self):
        i = self.silent()
        self.assertEqual(i.run("/SILENT", "/USER=DEMO", "/PROGRAM=ETS"), (0, []), i.log_text())
        return i

    def run_entry_command(self, name="QuietUninstallString", answers=()):
        """The entry's command run as written (its log goes to the default log), its boxes
        answered in turn; the exit code and the run's log section, and the boxes' texts."""
        hive = entry_hive()
        program, args = windows_split(registry_value(hive, ENTRY, name))
        log = default_log()
        run = ProgramRun(program, args, log, cwd=DRIVE_C, timeout_ms=120000)
        texts = [guidriver("--pid", str(run.pid), "press", button, "30000")[0]["text"]
                 for button in answers]
        code, windows = run.wait()
        self.assertEqual(len(windows), len(answers), windows)
        return code, last_section(log), texts

    def test_the_entry_and_a_quiet_removal_that_keeps_what_is_not_as_installed(self):
        i = self.install()
        hive = entry_hive()
        self.assertIsNotNone(hive, "no programs-list entry")
        values = {name: registry_value(hive, ENTRY, name) for name in ENTRY_TEXTS}
        self.assertEqual(values["DisplayName"], ETS.link)
        self.assertRegex(values["DisplayVersion"], r"^\d+\.\d+\.\d+\.\d+( release \d+)?$")
        self.assertEqual(values["Publisher"], "Tamsel")
        self.assertEqual(values["InstallLocation"], f"C:\\{ETS.folder}\\")
        self.assertEqual(values["DisplayIcon"], f"C:\\{ETS.folder}\\{ETS.exe}")
        self.assertRegex(values["InstallDate"], r"^20\d{6}$")
        program, args = windows_split(values["QuietUninstallString"])
        self.assertEqual(args, ["/UNINSTALL", "/PROGRAM=ETS", "/SILENT"])
        self.assertEqual(windows_split(values["UninstallString"]), (program, args[:2]))
        # The uninstall program and its record lie where users may not write for the machine's
        # installation, never in the program's folder.
        record_folder = os.path.dirname(unix_path(program))
        self.assertFalse(record_folder.lower().startswith(FOLDER.lower()))
        # The deployment file goes with it, for a repair started from the entry.
        self.assertEqual(sorted(os.listdir(record_folder)),
                         ["zorn_Deploy.ini", "zorn_Install.exe", "zorn_Install.rec"])
        self.assertEqual(windows_split(registry_value(hive, ENTRY, "ModifyPath")),
                         (program, ["/REPAIR", "/PROGRAM=ETS"]))
        if hive == "HKLM":
            self.assertTrue(program.lower().startswith("c:\\programdata\\tamsel\\"), program)
        self.assertIn("  installation record: ", i.log_text())
        self.assertIn("  programs list: Tamsel_ETS ", i.log_text())

        link = os.path.join(desktop_folder()[0], ETS.link + ".lnk")
        self.assertTrue(os.path.isfile(link))
        self.assertEqual((registry_value("HKCU", CONTROL_CLASS, "") or "").lower(),
                         f"C:\\{ETS.folder}\\{ETS.own_control}".lower())
        with open(os.path.join(FOLDER, *USER_FILE.split("\\")), "w") as f:
            f.write("the user's own\n")
        changed = os.path.join(FOLDER, *DATA_FILE.split("\\"))
        with open(changed, "ab") as f:
            f.write(b"the user's change\r\n")

        code, log, _ = self.run_entry_command()
        self.assertEqual(code, 0, log)
        self.assertIn("  control unregistered: C:\\zorn_ETS9\\ZornEts.OCX", log)
        self.assertIn(f"  kept (changed since the installation): C:\\{ETS.folder}\\{DATA_FILE}", log)
        self.assertIn("exit 0: ", log.rstrip().splitlines()[-1])
        self.assertEqual(installed_files(), sorted([DATA_FILE.replace("\\", os.sep),
                                                    USER_FILE.replace("\\", os.sep),
                                                    UPDATER_NOTE]))
        self.assertFalse(os.path.exists(link))
        self.assertIsNone(registry_value("HKCU", CONTROL_CLASS, ""))
        self.assertIsNone(entry_hive())
        self.assertIsNone(registry_value(hive, REG_KEY, "InstalledRelease_ETS"))
        self.assertFalse(os.path.exists(os.path.join(record_folder, "zorn_Install.rec")))

    def test_a_held_file_goes_at_the_restart(self):
        self.install()
        held = os.path.join(FOLDER, *DATA_FILE.split("\\"))
        with HeldFile(f"C:\\{ETS.folder}\\{DATA_FILE}"):
            code, log, _ = self.run_entry_command()
            self.assertEqual(code, 3010, log)
            self.assertIn(f"  in use, removed at the next restart: C:\\{ETS.folder}\\{DATA_FILE}",
                          log)
            self.assertTrue(os.path.exists(held))
        self.assertEqual(installed_files(), sorted([DATA_FILE.replace("\\", os.sep), UPDATER_NOTE]))
        simulated_restart()
        self.assertFalse(os.path.exists(held))

    def test_the_entry_command_asks_first(self):
        """The programs list's own command: No leaves everything (1602), Yes removes and says
        so in a box."""
        self.install()
        before = installed_files()
        question = f"{ETS.link} 프로그램을 제거 하시겠습니까?"
        code, log, texts = self.run_entry_command("UninstallString", answers=["NO"])
        self.assertEqual((code, texts), (1602, [question]), log)
        self.assertIn("exit 1602: ", log.rstrip().splitlines()[-1])
        self.assertEqual(installed_files(), before)
        self.assertIsNotNone(entry_hive())

        code, log, texts = self.run_entry_command("UninstallString", answers=["YES", "OK"])
        self.assertEqual((code, texts), (0, [question, f"{ETS.link} 프로그램을 제거 하였습니다."]),
                         log)
        self.assertEqual(installed_files(), [UPDATER_NOTE])
        self.assertIsNone(entry_hive())

    def test_programs_that_share_a_folder_keep_each_others_files(self):
        """The POS beside the ERP in one folder: the POS's removal leaves the ERP whole (its
        system files and control, the configuration file); the ERP's takes the rest."""
        for program in (ERP, POS):
            i = self.silent()
            self.assertEqual(i.run("/SILENT", "/USER=DEMO", f"/PROGRAM={program.link[5:8]}"),
                             (0, []), i.log_text())
        folder = os.path.join(DRIVE_C, ERP.folder)
        control = os.path.join(folder, *SYSTEM_CONTROL.split("\\"))
        i = self.silent()
        self.assertEqual(i.run("/UNINSTALL", "/PROGRAM=POS", "/SILENT", password=None), (0, []),
                         i.log_text())
        self.assertFalse(os.path.exists(os.path.join(folder, POS.exe)))
        for kept in (ERP.exe, "zorn_Update.ini", ERP.updater):
            self.assertTrue(os.path.exists(os.path.join(folder, kept)), kept)
        self.assertTrue(os.path.exists(control))
        self.assertNotIn("control unregistered", i.log_text())
        self.assertIn("  kept (another program's installation has it): ", i.log_text())

        i = self.silent()
        self.assertEqual(i.run("/UNINSTALL", "/PROGRAM=ERP", "/SILENT", password=None), (0, []),
                         i.log_text())
        self.assertIn(f"  control unregistered: C:\\{ERP.folder}\\{SYSTEM_CONTROL}", i.log_text())
        self.assertFalse(os.path.exists(control))
        self.assertFalse(os.path.exists(os.path.join(folder, ERP.exe)))

    def test_an_installation_without_a_record_is_kept_until_installed_over(self):
        self.install()
        before = installed_files()
        forget_installations()  # as an installer before records left it
        i = self.silent()
        self.assertEqual(i.run("/UNINSTALL", "/PROGRAM=ETS", "/SILENT", password=None),
                         (1603, []))
        self.assertIn("exit 1603: removal failed: no installation record: ",
                      self.last_line(i))
        self.assertEqual(installed_files(), before)
        self.assertTrue(glob.glob(os.path.join(desktop_folder()[0], ETS.link + ".lnk")))
        # Installed over, it has a record of every file of the release: its removal takes them.
        self.install()
        code, log, _ = self.run_entry_command()
        self.assertEqual(code, 0, log)
        self.assertEqual(installed_files(), [UPDATER_NOTE])


if __name__ == "__main__":
    unittest.main()
