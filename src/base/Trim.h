// Trimming as the operator's fields and the scrambler see it: blanks and control
// characters (every character up to and including U+0020) at either end.
#pragma once

#include <string_view>

namespace zorn {

// The text without leading and trailing characters <= U+0020.
std::u16string_view TrimBlanks(std::u16string_view text);

// True when the text holds nothing but blanks and control characters.
inline bool IsBlank(std::u16string_view text) { return TrimBlanks(text).empty(); }

}  // namespace zorn
