// Building the customer-information request address.
#include "login/CustInfoRequest.h"

#include <algorithm>

#include "base/utf.h"

namespace zorn::login {
namespace {

// Builds the request address: the ID is reversed, turned into UTF-8 and percent-encoded, and bytes
// outside the unreserved ASCII set, including those from 0x80 up, are escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

std::u16string PercentEncode(std::string_view utf8) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string encoded;
  for (char ch : utf8) {
    // A plain char may be negative, which would make c >> 4 a negative index into kHex. Byte 0xEA
    // gives "%EA".
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      encoded.push_back(c);
    } else {
      encoded += {u'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return encoded;
}

}  // namespace

std::u16string CustInfoUrl(std::u16string_view base, std::u16string_view userId) {
  // Reversed before the conversion, as reversing UTF-8 bytes would break multi-byte characters.
  std::u16string reversed(userId.rbegin(), userId.rend());
  return std::u16string(base) + kCustInfoPath + PercentEncode(Utf16ToUtf8(reversed));
}

}  // namespace zorn::login
