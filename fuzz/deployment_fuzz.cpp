// libFuzzer target: the deployment file's values (each line of the input is the value of
// one key in turn; a line "-" leaves that key out) applied over the built-in settings.
// Whatever the values, the endpoints stay web addresses and rejected values are listed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/Deployment.h"

using namespace zorn::settings;

namespace {

bool IsWebAddress(const std::u16string& s) {
  auto lower = [](std::u16string_view v) {
    std::u16string out(v);
    for (auto& c : out) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
  };
  const std::u16string l = lower(std::u16string_view(s).substr(0, 8));
  return l.starts_with(u"http://") || l.starts_with(u"https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::optional<std::u16string>> values;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line == "-") {
      values.emplace_back();
    } else {
      values.emplace_back(zorn::Utf8ToUtf16(line));
    }
  }
  size_t next = 0;
  std::vector<std::u16string> asked;
  const auto rejected = ApplyDeploymentSettings([&](const std::u16string& key) {
    asked.push_back(key);
    return next < values.size() ? values[next++] : std::nullopt;
  });
  if (rejected.size() > asked.size()) __builtin_trap();
  for (const std::u16string* base : {&cs_CustInfoBase, &cs_SupportPageBase}) {
    if (!IsWebAddress(*base) || base->ends_with(u"/")) __builtin_trap();
  }
  // The next input starts from the built-in values again.
  cs_CustInfoBase = kDefaultCustInfoBase;
  cs_SupportPageBase = kDefaultSupportPageBase;
  gw_ScrambleKey = kDefaultScrambleKey;
  gw_ScrambleMultiplier = kDefaultScrambleMultiplier;
  gw_ScrambleAddend = kDefaultScrambleAddend;
  cs_ReleaseKey = cs_BuiltInReleaseKey;
  cs_FtpTls = kDefaultFtpTls;
  return 0;
}
