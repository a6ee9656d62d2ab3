// Whether the FTP client protects its connections with TLS (explicit TLS: AUTH TLS, then
// PBSZ 0 and PROT P): the deployment's FtpTls= value and the client's setting.
#pragma once

#include <optional>
#include <string_view>

namespace zorn::net {

enum class TlsPolicy {
  Auto,     // TLS when the server offers it (234 to AUTH TLS), plain FTP otherwise
  Require,  // TLS or no connection: the password never goes out in clear
  Off,      // plain FTP; AUTH TLS is not asked
};

// The policy a deployment value names ("auto", "require", "off", in any letter case).
inline std::optional<TlsPolicy> TlsPolicyOfName(std::u16string_view name) {
  auto is = [&](std::u16string_view word) {
    if (name.size() != word.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      char16_t c = name[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (is(u"auto")) return TlsPolicy::Auto;
  if (is(u"require")) return TlsPolicy::Require;
  if (is(u"off")) return TlsPolicy::Off;
  return std::nullopt;
}

inline std::u16string_view TlsPolicyName(TlsPolicy policy) {
  switch (policy) {
    case TlsPolicy::Require: return u"require";
    case TlsPolicy::Off: return u"off";
    case TlsPolicy::Auto: break;
  }
  return u"auto";
}

}  // namespace zorn::net
