// The program's entry in the system's list of installed programs (the programs list of the
// control panel, and what device management reads to detect an installation): a key
// "Tamsel_<PROGRAM>" under Software\Microsoft\Windows\CurrentVersion\Uninstall of
// HKEY_LOCAL_MACHINE for an elevated run's installation, of HKEY_CURRENT_USER otherwise.
// The values are made here (portable); ProgramsEntryWin.cpp writes and removes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "install/InstalledRelease.h"

namespace zorn::install {

inline constexpr char16_t kUninstallKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char16_t kPublisher[] = u"Tamsel";

struct ProgramsEntry {
  std::u16string displayName;           // DisplayName: the program as its link names it
  std::u16string displayVersion;        // DisplayVersion: "10.0.0.0" or "10.0.0.0 release 12"
  std::u16string publisher;             // Publisher
  std::u16string installLocation;       // InstallLocation: the program's folder
  std::u16string displayIcon;           // DisplayIcon: the program's executable
  uint32_t estimatedSizeKiB = 0;        // EstimatedSize (REG_DWORD, KiB)
  std::u16string installDate;           // InstallDate: YYYYMMDD
  std::u16string uninstallString;       // UninstallString: asks before it removes
  std::u16string quietUninstallString;  // QuietUninstallString: /SILENT
  std::u16string modifyPath;            // ModifyPath: the repair command
  bool noModify = true;                 // NoModify (REG_DWORD 1): no change but repair
};

struct EntryFacts {
  int program = -1;
  std::u16string displayName;
  std::u16string programDir;
  std::u16string mainExe;          // full path
  std::u16string uninstaller;      // full path of the uninstall program
  uint64_t bytes = 0;              // what the archives wrote
  std::u16string suiteVersion;     // the installer's version
  std::optional<uint32_t> release; // the signed release number
  int year = 0, month = 0, day = 0;
};

// The key's name under kUninstallKey: "Tamsel_ERP"; empty outside 0..4.
std::u16string ProgramsEntryName(int program);

// The entry's values. The commands name the uninstall program in quotes.
ProgramsEntry MakeProgramsEntry(const EntryFacts& facts);

// Writes the entry in the scope's hive (the key made anew, so that no value of an earlier
// version stays). Throws zorn::Error.
void WriteProgramsEntry(int program, const ProgramsEntry& entry, RecordScope scope);

// Removes the entry from the scope's hive; a missing one is no error. Throws zorn::Error.
void RemoveProgramsEntry(int program, RecordScope scope);

}  // namespace zorn::install
