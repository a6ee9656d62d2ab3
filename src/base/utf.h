// Conversions between UTF-8 and UTF-16, the two encodings the program's texts use.
// Inside, text is UTF-16 (std::u16string); UTF-8 appears only at boundaries.
#pragma once

#include <string>
#include <string_view>

namespace zorn {

// UTF-8 to UTF-16. Malformed sequences become U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Shorthand for literals and ASCII-only texts in portable code.
inline std::u16string U16(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace zorn
