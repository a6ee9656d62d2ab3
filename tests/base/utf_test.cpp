// UTF-8 <-> UTF-16 conversion, Korean and non-BMP text, malformed input.
#include "base/utf.h"

#include <gtest/gtest.h>

namespace zorn {
namespace {

TEST(Utf, RoundTripsKoreanAndNonBmpText) {
  const std::u16string cases[] = {u"", u"ASCII", u"프로그램 설치", u"𝄞 clef", u"\u00e9\u00ff\u0100"};
  for (const auto& text : cases) {
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  }
  EXPECT_EQ(Utf16ToUtf8(u"설치"), "\xec\x84\xa4\xec\xb9\x98");
  EXPECT_EQ(Utf16ToUtf8(u"𝄞"), "\xf0\x9d\x84\x9e");
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct {
    const char* in;
    std::u16string out;
  } cases[] = {
      {"\xff", u"\ufffd"},                      // byte that never starts a sequence
      {"a\xec\x84", u"a\ufffd\ufffd"},          // sequence cut short
      {"\xc0\xaf", u"\ufffd\ufffd"},            // overlong form of "/"
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // encoded surrogate
      {"\xe0\x41", u"\ufffdA"},                 // continuation byte missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
  }
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace zorn
