// The deployment file through the private-profile API.
#include "app/DeploymentFile.h"

#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "settings/Deployment.h"
#include "sys/win.h"

// LoadDeploymentFile does not ask this itself, so a caller has to check for a refusal before
// loading. The folder and file name are joined with no separator added.
std::u16string DeploymentFileRefusedHere(const std::u16string& folder) {
  const std::u16string path = folder + zorn::settings::kDeploymentFileName;
  if (::GetFileAttributesW(zorn::sys::WP(path)) == INVALID_FILE_ATTRIBUTES) return {};
  return zorn::run::DeploymentFileRefusal(path, zorn::run::SystemPlaceFacts());
}

std::vector<std::u16string> LoadDeploymentFile(const std::u16string& folder) {
  using namespace zorn::settings;
  const std::u16string path = folder + kDeploymentFileName;
  if (::GetFileAttributesW(zorn::sys::WP(path)) == INVALID_FILE_ATTRIBUTES) return {};
  const std::u16string section = kDeploymentSection;
  return ApplyDeploymentSettings([&](const std::u16string& key) -> std::optional<std::u16string> {
    // Serves as the default for an absent key, so that a key present with an empty value still
    // arrives as an empty string and not as nullopt.
    constexpr wchar_t kMissing[] = L"\x01";
    // The size includes the terminator, so at most 1023 characters of a value are read.
    wchar_t value[1024] = {};
    ::GetPrivateProfileStringW(zorn::sys::WP(section), zorn::sys::WP(key), kMissing, value, 1024,
                               zorn::sys::WP(path));
    if (std::wstring_view(value) == kMissing) return std::nullopt;
    return zorn::sys::U(value);
  });
}
