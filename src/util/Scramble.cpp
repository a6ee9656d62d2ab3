// The text scrambler and its hexadecimal form.
#include "util/Scramble.h"

#include "base/Trim.h"
#include "settings/CM_GVar.h"

namespace zorn::util {

std::u16string TextToHex(std::u16string_view units) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string hex;
  hex.reserve(units.size() * 2);
  for (char16_t unit : units) {
    const unsigned byte = unit & 0xFFu;
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xFu]);
  }
  return hex;
}

std::u16string ScrambleText(std::u16string_view text, uint16_t key, uint16_t multiplier,
                            uint16_t addend) {
  // Blank text gives an empty result, not the digits of its blanks.
  if (IsBlank(text)) return {};
  std::u16string scrambled;
  scrambled.reserve(text.size());
  uint32_t k = key;
  for (char16_t c : text) {
    // Stays within one byte because k never exceeds 16 bits: key 0x1234 and 'A' (0x41) give 0x41
    // xor 0x12 = 0x53, written as "53".
    const uint32_t out = (c & 0xFFu) ^ (k >> 8);
    // The next key depends on the scrambled byte, so order matters; unsigned wraparound leaves the
    // low 16 bits correct.
    k = ((out + k) * multiplier + addend) & 0xFFFFu;
    scrambled.push_back(static_cast<char16_t>(out));
  }
  return TextToHex(scrambled);
}

std::u16string ScrambleText(std::u16string_view text, uint16_t key) {
  return ScrambleText(text, key, gw_ScrambleMultiplier, gw_ScrambleAddend);
}

}  // namespace zorn::util
