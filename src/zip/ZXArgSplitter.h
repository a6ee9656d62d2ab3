// Splits one item of an include list into its pattern and switches: "pattern /X:value ... <pass".
// A switch is "/" and a letter at the start or after a blank, optionally ":" and a value
// (in double quotes when it holds blanks); "<" starts a password that runs to the end;
// ">>" separates the pattern from a second name.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zorn::zip {

class TZXArgSplitter {
 public:
  explicit TZXArgSplitter(std::u16string_view allowed) : FAllowed(allowed) {}
  // False for a malformed item (an unknown switch, an unclosed quote).
  bool Split(std::u16string_view item);
  const std::u16string& Main() const { return FMain; }
  const std::u16string& Second() const { return FSecond; }  // after ">>"
  bool Has(char16_t key) const { return FSwitches.count(key) != 0; }
  const std::u16string& Value(char16_t key) const { return FSwitches.at(key); }
  bool HasSwitches() const { return !FSwitches.empty(); }

 private:
  std::u16string FAllowed;
  std::u16string FMain;
  std::u16string FSecond;
  std::map<char16_t, std::u16string> FSwitches;
};

}  // namespace zorn::zip
