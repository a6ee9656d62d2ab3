// The installed-release record in the registry.
#include "install/InstalledRelease.h"

#include <algorithm>

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "deploy/DeployPort.h"
#include "install/Downgrade.h"
#include "release/ReleaseFormats.h"
#include "settings/CM_GVar.h"
#include "sys/win.h"
#include "util/Stores.h"

namespace zorn::install {

// Keeps one release number per program in the registry as decimal text, in a machine scope and a
// user scope. Reading takes both scopes together, while recording and forgetting touch only the
// scope they are given. All three get the value name from the program index, and an index without
// a program name makes them do nothing.
std::u16string InstalledReleaseValueName(int programIndex) {
  const std::u16string program = deploy::ProgramNameOf(programIndex);
  return program.empty() ? program : u"InstalledRelease_" + program;
}

namespace {

std::optional<uint32_t> ReadRecord(const std::u16string& name, RecordScope scope) {
  try {
    return release::ParseReleaseNumber(
        util::ReadRegString(name, u"", u"", scope == RecordScope::Machine, gs_RegKey));
  } catch (const Error&) {
    return std::nullopt;  // a value of another type
  }
}

}  // namespace

RecordScope RecordScopeOfThisProcess() {
  return deploy::port::ReadSystemFacts().elevated ? RecordScope::Machine : RecordScope::User;
}

std::optional<uint32_t> ReadInstalledRelease(int programIndex) {
  const std::u16string name = InstalledReleaseValueName(programIndex);
  if (name.empty()) return std::nullopt;
  const auto machine = ReadRecord(name, RecordScope::Machine);
  const auto user = ReadRecord(name, RecordScope::User);
  // With at most one record set, that one is returned, or nullopt when neither is. Machine 7 and
  // user 9 give 9.
  if (!machine || !user) return machine ? machine : user;
  return std::max(*machine, *user);
}

void RecordInstalledRelease(int programIndex, std::optional<uint32_t> listRelease,
                            RecordScope scope) {
  const std::u16string name = InstalledReleaseValueName(programIndex);
  // Both scopes are read before one is written, so a higher number in the user's record also
  // reaches the machine's when that is the scope.
  const auto number = ReleaseToRecord(listRelease, ReadInstalledRelease(programIndex));
  if (name.empty() || !number) return;
  util::WriteRegString(name, U16(std::to_string(*number)), gs_RegKey,
                       scope == RecordScope::Machine);
}

void ForgetInstalledRelease(int programIndex, RecordScope scope) {
  const std::u16string name = InstalledReleaseValueName(programIndex);
  if (name.empty()) return;
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(scope == RecordScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                      sys::WP(gs_RegKey), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
    return;
  // Takes over the opened key, so it is closed on the throw below as well.
  const sys::unique_hkey key(opened);
  const LSTATUS status = ::RegDeleteValueW(key.get(), sys::WP(name));
  // A value that is already gone is the wanted result; other failures are reported with the
  // value's name.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw Error(sys::U(sys::SystemMessage(static_cast<DWORD>(status))) + u": " + name);
}

}  // namespace zorn::install
