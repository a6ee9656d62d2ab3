// Matching entry names against patterns: "*" any run of characters, "?" one character,
// "|" between alternatives; letters compare without regard to case, "/" equals "\".
#pragma once

#include <string>
#include <vector>

#include <string_view>

namespace zorn::zip {

bool HasWildcards(std::u16string_view pattern);  // "*", "?" or "|"
bool WildMatch(std::u16string_view pattern, std::u16string_view name);
char16_t UpperChar(char16_t c);
// The non-empty patterns joined with "|" into one pattern of alternatives.
std::u16string JoinAlternatives(const std::vector<std::u16string>& patterns);

}  // namespace zorn::zip
