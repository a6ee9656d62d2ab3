// The text scrambler of the install configuration file: each character's low byte is
// mixed with a running 16-bit key and written as two upper-case hexadecimal digits. The
// installed applications unscramble with the same key, multiplier and addend.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorn::util {

// Two digits from "0123456789ABCDEF" per unit. Units are bytes (0..255); only the low
// 8 bits of a larger unit count.
std::u16string TextToHex(std::u16string_view units);

// Scrambles the whole text (blanks at the ends included) with the running key
//   O := low byte of the character xor (K >> 8);  K := ((O + K) * multiplier + addend) mod 65536
// Empty when the text is empty or only blanks and control characters.
std::u16string ScrambleText(std::u16string_view text, uint16_t key, uint16_t multiplier,
                            uint16_t addend);

// The same with the deployment's multiplier and addend (gw_ScrambleMultiplier,
// gw_ScrambleAddend); callers pass gw_ScrambleKey.
std::u16string ScrambleText(std::u16string_view text, uint16_t key);

}  // namespace zorn::util
