// Splitting one item of the include list into pattern and switches.
#include "zip/ZXArgSplitter.h"

namespace zorn::zip {
namespace {

// Takes an include-list item apart in one pass from left to right: switches and the password go
// into a map by key, and the characters left over form the pattern, which is trimmed and cut at
// ">>" last. A call clears the results of the one before it. After a false return both names are
// empty, but switches read before the fault remain.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  // Blanks are stripped before the quotes, so blanks inside a quoted name stay.
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return std::u16string(s);
}

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

}  // namespace

bool TZXArgSplitter::Split(std::u16string_view item) {
  FMain.clear();
  FSecond.clear();
  FSwitches.clear();
  std::u16string pattern;
  size_t i = 0;
  while (i < item.size()) {
    const char16_t c = item[i];
    const bool atStart = i == 0 || IsBlank(item[i - 1]);
    // Needs no blank before it and takes the whole rest, blanks included, so no switch can follow
    // it.
    if (c == u'<' && FAllowed.find(u'<') != std::u16string::npos) {
      FSwitches[u'<'] = std::u16string(item.substr(i + 1));
      break;
    }
    // A slash inside a word, as in a/b, stays in the pattern.
    if (c == u'/' && atStart && i + 1 < item.size() &&
        !(item[i + 1] == u'/' || item[i + 1] == u'\\')) {
      const char16_t key = Upper(item[i + 1]);
      if (FAllowed.find(key) == std::u16string::npos) return false;
      i += 2;
      std::u16string value;
      if (i < item.size() && item[i] == u':') {
        ++i;
        if (i < item.size() && item[i] == u'"') {
          const size_t close = item.find(u'"', i + 1);
          if (close == std::u16string_view::npos) return false;
          value.assign(item.substr(i + 1, close - i - 1));
          i = close + 1;
        } else {
          while (i < item.size() && !IsBlank(item[i])) value.push_back(item[i++]);
        }
      } else {
        while (i < item.size() && !IsBlank(item[i])) value.push_back(item[i++]);
      }
      // With E allowed, *.txt /e:"a b" stores "a b" under E and leaves *.txt; a repeated switch
      // keeps its last value.
      FSwitches[key] = value;
      continue;
    }
    pattern.push_back(c);
    ++i;
  }
  const size_t second = pattern.find(u">>");
  if (second != std::u16string::npos) {
    FSecond = Trim(std::u16string_view(pattern).substr(second + 2));
    pattern.resize(second);
  }
  FMain = Trim(pattern);
  return true;
}

}  // namespace zorn::zip
