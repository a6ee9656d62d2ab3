// Lenient Base64 decoding.
#include "base/Base64.h"

#include <cstdint>

namespace zorn {
namespace {

uint32_t SextetOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return 0;  // outside the alphabet, "=" included
}

}  // namespace

std::string DecodeBase64(std::u16string_view text) {
  const size_t groups = text.size() / 4;
  std::string bytes;
  bytes.reserve(groups * 3);
  for (size_t g = 0; g < groups; ++g) {
    const std::u16string_view group = text.substr(g * 4, 4);
    uint32_t bits = 0;
    for (char16_t c : group) bits = (bits << 6) | SextetOf(c);
    bytes.push_back(static_cast<char>((bits >> 16) & 0xFF));
    bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(bits & 0xFF));
  }
  if (groups > 0) {
    const std::u16string_view last = text.substr((groups - 1) * 4, 4);
    if (last[3] == u'=') bytes.pop_back();
    if (last[3] == u'=' && last[2] == u'=') bytes.pop_back();
  }
  return bytes;
}

}  // namespace zorn
