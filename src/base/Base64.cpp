// Base64 decoding, lenient and strict.
#include "base/Base64.h"

#include <cstdint>

namespace zorn {
namespace {

// The six bits a character stands for; -1 outside the alphabet ("=" included).
int SextetValue(char16_t c) {
  // The three ranges follow each other: A-Z give 0 to 25, a-z 26 to 51 and the digits 52 to 61.
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

uint32_t SextetOf(char16_t c) {
  const int v = SextetValue(c);
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

std::string DecodeBase64(std::u16string_view text) {
  // The division drops one to three trailing characters; a text shorter than four gives an empty
  // result.
  const size_t groups = text.size() / 4;
  std::string bytes;
  bytes.reserve(groups * 3);
  for (size_t g = 0; g < groups; ++g) {
    const std::u16string_view group = text.substr(g * 4, 4);
    uint32_t bits = 0;
    // "TWE=" gives 19, 22, 4 and 0, together 0x4D6100: the bytes "Ma" and a zero that the padding
    // step below removes.
    for (char16_t c : group) bits = (bits << 6) | SextetOf(c);
    bytes.push_back(static_cast<char>((bits >> 16) & 0xFF));
    bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(bits & 0xFF));
  }
  // Only the last group is shortened; an "=" in an earlier group just counts as zero bits and
  // still yields its bytes.
  if (groups > 0) {
    const std::u16string_view last = text.substr((groups - 1) * 4, 4);
    if (last[3] == u'=') bytes.pop_back();
    if (last[3] == u'=' && last[2] == u'=') bytes.pop_back();
  }
  return bytes;
}

std::optional<std::string> DecodeBase64Strict(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  // Unlike the lenient decoder, an empty text is a failure here. Past this check there are at
  // least four characters, which keeps the padding lookup in range.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // At most two are counted, so a third "=" stays in the loop's range and is rejected there as
  // outside the alphabet.
  size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == u'=') ++padding;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const int v = SextetValue(text[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Two characters carry 12 bits, of which the low four must be zero: "TQ==" is 0x4D0 and gives
  // "M", while "TR==" is 0x4D1 and is refused. So no two spellings decode to the same bytes.
  if (padding == 2) {
    if (count != 2 || (bits & 0x0F) != 0) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 4));
  } else if (padding == 1) {
    // Three characters carry 18 bits: two bytes and two spare bits that must be zero.
    if (count != 3 || (bits & 0x03) != 0) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

}  // namespace zorn
