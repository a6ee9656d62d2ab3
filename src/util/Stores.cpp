// Registry and private-profile (INI) stores.
#include "util/Stores.h"

#include <algorithm>
#include <vector>

#include "base/Error.h"
#include "sys/win.h"

namespace zorn::util {
namespace {

HKEY RootOf(bool localMachine) { return localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The text of a string value's data: up to the first terminating zero, if any.
std::u16string TextOfData(const std::vector<BYTE>& data, DWORD size) {
  const auto* chars = reinterpret_cast<const char16_t*>(data.data());
  std::u16string text(chars, size / sizeof(char16_t));
  if (auto nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
  return text;
}

}  // namespace

std::u16string ReadRegString(const std::u16string& valueName, const std::u16string& subKey,
                             const std::u16string& defaultText, bool localMachine,
                             const std::u16string& basePath) {
  const std::u16string keyPath = basePath + subKey;
  std::u16string result;
  sys::unique_hkey key;
  if (::RegOpenKeyExW(RootOf(localMachine), sys::WP(keyPath), 0, KEY_READ, key.put()) ==
      ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status =
        ::RegQueryValueExW(key.get(), sys::WP(valueName), nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw Error(u"Invalid data type for '" + valueName + u"'");
      std::vector<BYTE> data;
      do {  // the value may grow between the two calls
        data.assign(size + sizeof(char16_t), 0);
        size = static_cast<DWORD>(data.size());
        status = ::RegQueryValueExW(key.get(), sys::WP(valueName), nullptr, &type, data.data(),
                                    &size);
      } while (status == ERROR_MORE_DATA);
      if (status == ERROR_SUCCESS) result = TextOfData(data, size);
    }
  }
  return result.empty() ? defaultText : result;
}

void WriteRegString(const std::u16string& valueName, const std::u16string& valueText,
                    const std::u16string& keyPath, bool localMachine) {
  sys::unique_hkey key;
  if (::RegCreateKeyExW(RootOf(localMachine), sys::WP(keyPath), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
    return;
  const auto bytes = static_cast<DWORD>((valueText.size() + 1) * sizeof(char16_t));
  if (::RegSetValueExW(key.get(), sys::WP(valueName), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(valueText.c_str()),
                       bytes) != ERROR_SUCCESS)
    throw Error(u"Failed to set data for '" + valueName + u"'");
}

void WriteIniString(const std::u16string& filePath, const std::u16string& section,
                    const std::u16string& key, const std::u16string& value) {
  if (filePath.empty()) return;
  // A line break would end the value and start lines of its own (a section, a key): values
  // such as the customer's name come from outside, so breaks are written as blanks.
  std::u16string oneLine = value;
  std::replace_if(oneLine.begin(), oneLine.end(),
                  [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
  if (!::WritePrivateProfileStringW(sys::WP(section), sys::WP(key), sys::WP(oneLine),
                                    sys::WP(filePath)))
    throw Error(u"Unable to write to " + filePath);
}

}  // namespace zorn::util
