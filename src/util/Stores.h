// The registry and INI stores through which the installer keeps what outlives it. Every
// call opens, uses and releases its store; nothing is cached.
#pragma once

#include <string>

namespace zorn::util {

// Reads a string value of the key basePath + subKey (joined as they are, no backslash added)
// under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. The key is only opened, never created. A
// missing key, a missing value and an empty value give defaultText. A value that is neither
// REG_SZ nor REG_EXPAND_SZ raises zorn::Error "Invalid data type for '<name>'".
std::u16string ReadRegString(const std::u16string& valueName, const std::u16string& subKey,
                             const std::u16string& defaultText, bool localMachine,
                             const std::u16string& basePath);

// Writes valueText as REG_SZ, creating every missing key of keyPath. A key that cannot be
// opened or created is passed over silently; a refused value raises zorn::Error.
void WriteRegString(const std::u16string& valueName, const std::u16string& valueText,
                    const std::u16string& keyPath, bool localMachine);

// Writes key=value into the section through WritePrivateProfileStringW (a new file is
// written in the ANSI code page). Line breaks in the value are written as blanks, so that
// a value cannot add lines of its own. An empty file path writes nothing. A failed write
// raises zorn::Error "Unable to write to <path>".
void WriteIniString(const std::u16string& filePath, const std::u16string& section,
                    const std::u16string& key, const std::u16string& value);

}  // namespace zorn::util
