// This PC's record of the highest release it installed, per program: a string value
// "InstalledRelease_<PROGRAM>" (InstalledRelease_ERP, ...) of the suite's registry key
// (gs_RegKey) holding the release number of a signed digest list. An installation by an
// elevated run is the machine's and is recorded under HKEY_LOCAL_MACHINE, so that a run as
// SYSTEM or as another administrator sees it; a run that is not elevated records under the
// user's HKEY_CURRENT_USER. Reading takes the higher of both. Windows only; the decision that
// reads it is install/Downgrade.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorn::install {

// "InstalledRelease_ERP" for program index 0, and so on; empty outside 0..4.
std::u16string InstalledReleaseValueName(int programIndex);

// The recorded number, the higher of the machine's and the user's; nullopt when there is
// none, or when a value is not a release number (a damaged record is treated as none and
// overwritten by the next record).
std::optional<uint32_t> ReadInstalledRelease(int programIndex);

// Where a record goes.
enum class RecordScope {
  Machine,  // HKEY_LOCAL_MACHINE: an elevated run's
  User,     // HKEY_CURRENT_USER
};
// The scope of this process's records: Machine when it runs elevated.
RecordScope RecordScopeOfThisProcess();

// After the program's release installed completely: records its signed number in the scope
// when it is higher than the recorded one (ReleaseToRecord); an unnumbered release records
// nothing. Throws zorn::Error when the value cannot be written.
void RecordInstalledRelease(int programIndex, std::optional<uint32_t> listRelease,
                            RecordScope scope = RecordScopeOfThisProcess());

// After the program was removed: its record in the scope goes (none there is no error).
void ForgetInstalledRelease(int programIndex, RecordScope scope);

}  // namespace zorn::install
