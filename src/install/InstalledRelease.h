// This PC's record of the highest release it installed, per program: a string value
// "InstalledRelease_<PROGRAM>" (InstalledRelease_ERP, ...) of the suite's registry key
// (gs_RegKey under the current user) holding the release number of a signed digest list.
// Windows only; the decision that reads it is install/Downgrade.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorn::install {

// "InstalledRelease_ERP" for program index 0, and so on; empty outside 0..4.
std::u16string InstalledReleaseValueName(int programIndex);

// The recorded number; nullopt when there is none, or when the value is not a release
// number (a damaged record is treated as none and overwritten by the next record).
std::optional<uint32_t> ReadInstalledRelease(int programIndex);

// After the program's release installed completely: records its signed number when it is
// higher than the recorded one (ReleaseToRecord); an unnumbered release records nothing.
// Throws zorn::Error when the value cannot be written.
void RecordInstalledRelease(int programIndex, std::optional<uint32_t> listRelease);

}  // namespace zorn::install
