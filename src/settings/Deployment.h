// Deployment settings: the vendor's two web endpoints, the text scrambler's key,
// multiplier and addend, the release key and TLS to the file server. The program carries built-in defaults; a deployment file
// "zorn_Deploy.ini" beside the executable overrides them (section [Deployment]).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/TlsPolicy.h"

inline constexpr uint16_t kDefaultScrambleKey = 29517;
inline constexpr uint16_t kDefaultScrambleMultiplier = 52845;
inline constexpr uint16_t kDefaultScrambleAddend = 22719;
inline constexpr char16_t kDefaultCustInfoBase[] = u"http://www.tamsel.co.kr";
inline constexpr char16_t kDefaultSupportPageBase[] = u"http://www.tamsel.co.kr";
inline constexpr zorn::net::TlsPolicy kDefaultFtpTls = zorn::net::TlsPolicy::Auto;

namespace zorn::settings {

inline constexpr char16_t kDeploymentFileName[] = u"zorn_Deploy.ini";
inline constexpr char16_t kDeploymentSection[] = u"Deployment";

// Reads one key of the deployment file; nullopt when the key is absent.
using DeploymentReader = std::function<std::optional<std::u16string>(const std::u16string& key)>;

// Overrides the built-in deployment values with those the reader has. `ReleaseKey` is taken
// as written and replaces the key built into the program; an empty one leaves that key; one
// that is not an ECDSA P-256 public key is also listed as rejected. A value that is not
// usable (an address without http:// or https://, a number outside 0..65535, an FtpTls
// other than auto, require or off) keeps the built-in value and is described in the returned
// list, one line per rejected key.
std::vector<std::u16string> ApplyDeploymentSettings(const DeploymentReader& read);

}  // namespace zorn::settings
