// The scrambler's output for known texts and keys, its blank rule and its hexadecimal form.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "settings/CM_GVar.h"
#include "util/Scramble.h"

namespace {

using zorn::util::ScrambleText;
using zorn::util::TextToHex;

TEST(Scramble, KnownOutputs) {
  struct {
    std::u16string text;
    uint16_t key, multiplier, addend;
    std::u16string hex;
  } cases[] = {
      // With multiplier 1 and addend 0 the key only accumulates: 'a'^0x73, 'b'^0x73, ...
      {u"abc", 29517, 1, 0, u"121110"},
      {u"abc", 29517, 52845, 22719, u"128896"},
      {u" A", 29517, 52845, 22719, u"5312"},  // the leading blank is scrambled too
      {u"Ftp#Pass1 ", 0, 52845, 22719, u"46BE31F5DC42D4C810EE"},
      {u"192.168.10.5", 29517, 52845, 22719, u"42A7DAF5D772151E612827F5"},
      {u"탐셀", 65535, 52845, 22719, u"2F30"},  // only the low byte of each character counts
      {u"", 29517, 52845, 22719, u""},
      {u"   ", 29517, 52845, 22719, u""},
      {u" \t\r\n\u0001", 29517, 52845, 22719, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.text));
    EXPECT_EQ(ScrambleText(c.text, c.key, c.multiplier, c.addend), c.hex);
  }
}

TEST(Scramble, UsesTheDeploymentMultiplierAndAddend) {
  EXPECT_EQ(ScrambleText(u"True", 29517), ScrambleText(u"True", 29517, gw_ScrambleMultiplier,
                                                       gw_ScrambleAddend));
  EXPECT_EQ(ScrambleText(u"True", 29517), u"27ABACA3");
}

TEST(Scramble, CharactersAboveFFScrambleByTheirLowByte) {
  EXPECT_EQ(ScrambleText(u"x\u4141y", 4660), ScrambleText(u"xAy", 4660));
  EXPECT_EQ(ScrambleText(u"x\u4141y", 4660).size(), 6u);
}

TEST(Scramble, StartsAfreshOnEveryCall) {
  const std::u16string first = ScrambleText(u"Db#Pass1", 29517);
  EXPECT_EQ(ScrambleText(u"Db#Pass1", 29517), first);
  EXPECT_EQ(first.size(), 16u);
  for (char16_t c : first) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
}

TEST(Scramble, TextToHexGivesTwoUpperCaseDigitsPerUnit) {
  EXPECT_EQ(TextToHex(std::u16string{171, 10, 0, 255}), u"AB0A00FF");
  EXPECT_EQ(TextToHex(u""), u"");
}

}  // namespace
