// The box of entries not unpacked shows at most twenty of them and counts the rest.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "install/EntryList.h"

namespace {

// Builds numbered entries, each ended by "\r", as both the input and the expected text, so the
// shown part must match the input's beginning exactly. Twenty entries come back unchanged; with
// 500, twenty stay and the tail counts 480.
std::u16string Lines(int first, int count) {
  std::u16string text;
  for (int i = first; i < first + count; ++i)
    text += u"Lib\\파일" + zorn::U16(std::to_string(i)) + u".dat: in use\r";
  return text;
}

TEST(EntryList, AtMostTwentyLinesAndTheCountOfTheRest) {
  const struct {
    int lines;
    std::u16string shown;
  } cases[] = {
      {0, u""},
      {1, Lines(0, 1)},
      {20, Lines(0, 20)},
      {21, Lines(0, 20) + u"... 외 1개"},
      {500, Lines(0, 20) + u"... 외 480개"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(zorn::install::ShortEntryList(Lines(0, c.lines)), c.shown);
  }
}

TEST(EntryList, ALastLineWithoutItsBreakCountsToo) {
  std::u16string text = Lines(0, 21);
  // Now 21 entries hold only 20 breaks, so counting breaks alone would miss the last.
  text.pop_back();
  EXPECT_EQ(zorn::install::ShortEntryList(text), Lines(0, 20) + u"... 외 1개");
  EXPECT_EQ(zorn::install::ShortEntryList(u"a\rb\rc", 2), u"a\rb\r... 외 1개");
}

}  // namespace
