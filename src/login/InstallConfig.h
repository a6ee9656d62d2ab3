// The connection keys of the install configuration file "zorn_Update.ini", which the
// installed programs read: 25 keys in a fixed order, most of them scrambled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorn::login {

inline constexpr char16_t kConfigSection[] = u"CONFIG";
inline constexpr char16_t kExecKey[] = u"FTP_EXEC";

struct ConfigEntry {
  std::u16string key;
  std::u16string value;
};

// What the keys take from the window rather than from the settings.
struct ConfigInputs {
  std::u16string vendorCaption;  // caption of lbl_Vendor
  std::u16string inOutText;      // text of cmb_InOut: "외부" or "내부"
};

// The 25 connection keys in the order they are written, VENDOR and INOUT plain, the others
// ScrambleText(setting, gw_ScrambleKey); FTPPASSIVE is "True"/"False" for gb_FtpPassive.
std::vector<ConfigEntry> ConnectionKeys(const ConfigInputs& inputs);

}  // namespace zorn::login
