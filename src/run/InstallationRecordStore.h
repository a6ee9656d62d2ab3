// Where the installation record and the uninstall program (a copy of the installer) are kept:
// for a machine's installation (an elevated run) under the machine's program-data folder, in
// folders only administrators may change; for a user's under the user's local application
// data. Never in the program's folder, which its users may write to.
#pragma once

#include <optional>
#include <string>

#include "install/InstalledRelease.h"
#include "run/InstallationRecord.h"

namespace zorn::run {

// The record's file name and the uninstall program's, in the record's folder.
inline constexpr char16_t kRecordFile[] = u"zorn_Install.rec";
inline constexpr char16_t kUninstallProgram[] = u"zorn_Install.exe";

// "C:\ProgramData\Tamsel\Uninstall\ERP\" (Machine) or "...\AppData\Local\Tamsel\Uninstall\ERP\".
std::u16string RecordFolder(int program, install::RecordScope scope);

// Writes the record (replacing an earlier one in one step) and copies this program beside it
// as the uninstall program; answers the uninstall program's path. The machine's folders are
// made for administrators only (fs::MakeAdminOnlyFolder). Throws zorn::Error.
std::u16string SaveInstallationRecord(const InstallationRecord& record,
                                      install::RecordScope scope);

// A record found for the program: the machine's first when this process is elevated, then the
// user's.
struct FoundRecord {
  InstallationRecord record;
  install::RecordScope scope;
  std::u16string folder;
};
// nullopt when there is none; a record that cannot be read or is damaged throws zorn::Error.
std::optional<FoundRecord> LoadInstallationRecord(int program);

// Removes the record and the uninstall program, then their folder when it is left empty. The
// uninstall program that runs goes at the next restart (a running program's file cannot be
// removed before it ends). A failure is logged, not raised.
void RemoveInstallationRecord(const FoundRecord& found);

}  // namespace zorn::run
