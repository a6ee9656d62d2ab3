// Applies the deployment file's values over the built-in ones.
#include "settings/Deployment.h"

#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "release/ReleaseFormats.h"

namespace zorn::settings {
namespace {

std::optional<uint16_t> ParseUInt16(const std::u16string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

bool IsWebBase(const std::u16string& text) {
  auto starts = [&](std::u16string_view prefix) {
    if (text.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char16_t c = text[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

}  // namespace

std::vector<std::u16string> ApplyDeploymentSettings(const DeploymentReader& read) {
  std::vector<std::u16string> rejected;
  auto address = [&](const char16_t* key, std::u16string& target) {
    if (auto v = read(key)) {
      // Checked without its trailing slashes: "https:///" names no host either.
      std::u16string base = *v;
      while (!base.empty() && base.back() == u'/') base.pop_back();
      if (IsWebBase(base)) {
        target = base;
      } else {
        rejected.push_back(std::u16string(key) + u"=" + *v);
      }
    }
  };
  auto number = [&](const char16_t* key, uint16_t& target) {
    if (auto v = read(key)) {
      if (auto n = ParseUInt16(*v)) {
        target = *n;
      } else {
        rejected.push_back(std::u16string(key) + u"=" + *v);
      }
    }
  };
  address(u"CustInfoBase", cs_CustInfoBase);
  address(u"SupportPageBase", cs_SupportPageBase);
  number(u"ScrambleKey", gw_ScrambleKey);
  number(u"ScrambleMultiplier", gw_ScrambleMultiplier);
  number(u"ScrambleAddend", gw_ScrambleAddend);
  if (auto v = read(u"FtpTls")) {
    if (const auto policy = zorn::net::TlsPolicyOfName(*v)) {
      cs_FtpTls = *policy;
    } else {
      rejected.push_back(u"FtpTls=" + *v);
    }
  }
  // A key that is not usable is still kept: the downloads then refuse every file rather
  // than take them unchecked. An empty value names no key and leaves the built-in one.
  if (auto v = read(u"ReleaseKey"); v && !v->empty()) {
    cs_ReleaseKey = *v;
    if (!zorn::release::ParseReleaseKey(*v))
      rejected.push_back(u"ReleaseKey=" + *v);
  }
  return rejected;
}

}  // namespace zorn::settings
