// Wildcard matching without recursion: one backtrack point for the last "*", so a match
// costs at most pattern length times name length steps.
#include "zip/ZXWild.h"

namespace zorn::zip {
namespace {

bool SameChar(char16_t p, char16_t n) {
  if (p == n) return true;
  if ((p == u'/' || p == u'\\') && (n == u'/' || n == u'\\')) return true;
  return UpperChar(p) == UpperChar(n);
}

// On a mismatch the last star takes one more name character and the rest is tried again: "a*bc"
// against "abxbc" fails at "x", moves the retry point on twice and then matches "bc" at the end.
bool MatchOne(std::u16string_view p, std::u16string_view n) {
  size_t pi = 0, ni = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == u'*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == u'?' || SameChar(p[pi], n[ni]))) {
      ++pi, ++ni;
    } else if (starP != std::u16string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  // Leftover pattern text means the name ran out too early.
  return pi == p.size();
}

}  // namespace

char16_t UpperChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  // 0xF7 is the division sign, and 0xFF is left out because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;  // Latin-1 letters
  return c;
}

bool HasWildcards(std::u16string_view pattern) {
  return pattern.find_first_of(u"*?|") != std::u16string_view::npos;
}

// An empty alternative matches only an empty name, so "a||b" accepts no more real names than
// "a|b".
bool WildMatch(std::u16string_view pattern, std::u16string_view name) {
  size_t start = 0;
  while (true) {
    const size_t bar = pattern.find(u'|', start);
    const std::u16string_view alt = pattern.substr(
        start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start);
    if (MatchOne(alt, name)) return true;
    if (bar == std::u16string_view::npos) return false;
    start = bar + 1;
  }
}

std::u16string JoinAlternatives(const std::vector<std::u16string>& patterns) {
  std::u16string out;
  for (const auto& p : patterns) {
    // An empty pattern would add an alternative that matches the empty name.
    if (p.empty()) continue;
    if (!out.empty()) out += u'|';
    out += p;
  }
  return out;
}

}  // namespace zorn::zip
