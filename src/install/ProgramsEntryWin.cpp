// The programs-list entry in the registry.
#include "base/Error.h"
#include "install/ProgramsEntry.h"
#include "sys/win.h"

namespace zorn::install {
namespace {

using sys::WP;

// Writes and removes one registry key per program and scope, in the hive chosen here: Machine
// selects HKEY_LOCAL_MACHINE, any other scope HKEY_CURRENT_USER. Both operations build the same
// path from kUninstallKey and the program's entry name, so what one writes the other finds. Every
// failed registry call ends in Check, which throws Error with the system's message and the path or
// value name.
HKEY HiveOf(RecordScope scope) {
  return scope == RecordScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

void Check(LSTATUS status, const std::u16string& what) {
  if (status != ERROR_SUCCESS)
    throw Error(sys::U(sys::SystemMessage(static_cast<DWORD>(status))) + u": " + what);
}

// The size is in bytes and counts the terminating zero that REG_SZ data carries: "AB" is stored as
// (2 + 1) * 2 = 6 bytes.
void SetText(HKEY key, const wchar_t* name, const std::u16string& text) {
  Check(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(WP(text)),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        sys::U(name));
}

void SetNumber(HKEY key, const wchar_t* name, uint32_t number) {
  const DWORD value = number;
  Check(::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof value),
        sys::U(name));
}

}  // namespace

void WriteProgramsEntry(int program, const ProgramsEntry& entry, RecordScope scope) {
  // Opening an existing key would keep its old values, such as a ModifyPath that the new entry
  // lacks, so the key goes first.
  RemoveProgramsEntry(program, scope);
  const std::u16string path = kUninstallKey + ProgramsEntryName(program);
  HKEY made = nullptr;
  Check(::RegCreateKeyExW(HiveOf(scope), WP(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, &made, nullptr),
        path);
  // Takes ownership only after Check has passed; from here the handle is closed even when a later
  // value throws.
  const sys::unique_hkey key(made);
  SetText(key.get(), L"DisplayName", entry.displayName);
  SetText(key.get(), L"DisplayVersion", entry.displayVersion);
  SetText(key.get(), L"Publisher", entry.publisher);
  SetText(key.get(), L"InstallLocation", entry.installLocation);
  SetText(key.get(), L"DisplayIcon", entry.displayIcon);
  SetNumber(key.get(), L"EstimatedSize", entry.estimatedSizeKiB);
  SetText(key.get(), L"InstallDate", entry.installDate);
  SetText(key.get(), L"UninstallString", entry.uninstallString);
  SetText(key.get(), L"QuietUninstallString", entry.quietUninstallString);
  if (!entry.modifyPath.empty()) SetText(key.get(), L"ModifyPath", entry.modifyPath);
  SetNumber(key.get(), L"NoModify", entry.noModify ? 1 : 0);
  // Follows from modifyPath: without a repair command NoRepair is 1 and ModifyPath is not written
  // at all.
  SetNumber(key.get(), L"NoRepair", entry.modifyPath.empty() ? 1 : 0);
}

void RemoveProgramsEntry(int program, RecordScope scope) {
  const std::u16string path = kUninstallKey + ProgramsEntryName(program);
  const LSTATUS status = ::RegDeleteTreeW(HiveOf(scope), WP(path));
  // A first installation has no key to delete, and WriteProgramsEntry relies on that passing
  // quietly.
  if (status != ERROR_FILE_NOT_FOUND) Check(status, path);
}

}  // namespace zorn::install
