// The installed-release record in the registry.
#include "install/InstalledRelease.h"

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "install/Downgrade.h"
#include "release/ReleaseFormats.h"
#include "settings/CM_GVar.h"
#include "util/Stores.h"

namespace zorn::install {

std::u16string InstalledReleaseValueName(int programIndex) {
  const std::u16string program = deploy::ProgramNameOf(programIndex);
  return program.empty() ? program : u"InstalledRelease_" + program;
}

std::optional<uint32_t> ReadInstalledRelease(int programIndex) {
  const std::u16string name = InstalledReleaseValueName(programIndex);
  if (name.empty()) return std::nullopt;
  try {
    return release::ParseReleaseNumber(util::ReadRegString(name, u"", u"", false, gs_RegKey));
  } catch (const Error&) {
    return std::nullopt;  // a value of another type
  }
}

void RecordInstalledRelease(int programIndex, std::optional<uint32_t> listRelease) {
  const std::u16string name = InstalledReleaseValueName(programIndex);
  const auto number = ReleaseToRecord(listRelease, ReadInstalledRelease(programIndex));
  if (name.empty() || !number) return;
  util::WriteRegString(name, U16(std::to_string(*number)), gs_RegKey, false);
}

}  // namespace zorn::install
