// The activity log's file: order, time stamp and encoding (under Wine, code page 949).
#include <gtest/gtest.h>

#include <regex>

#include "../support/TempFolder.h"
#include "base/Error.h"
#include "settings/CM_GVar.h"
#include "util/ActivityLog.h"

namespace {

using zorn::util::LogTimeStamp;
using zorn::util::WriteLog;

// Points gs_LogDir at a temporary folder for one test.
class ActivityLog : public ::testing::Test {
 protected:
  zorn::test::TempFolder temp;
  std::filesystem::path file = temp.Path() / "Log.txt";
  ActivityLog() { gs_LogDir = temp.Folder(); }
  ~ActivityLog() override { gs_LogDir.clear(); }
};

// "YYYYMMDD HH:MM:SS" at the start of each line.
const std::string kStamp = "\\d{8} \\d\\d:\\d\\d:\\d\\d";

TEST(LogTimeStampTest, SeventeenCharactersWithLeadingZeros) {
  EXPECT_EQ(LogTimeStamp({2024, 1, 5, 7, 5, 9}, u':'), u"20240105 07:05:09");
  EXPECT_EQ(LogTimeStamp({2031, 12, 31, 23, 59, 58}, u'.'), u"20311231 23.59.58");
}

TEST_F(ActivityLog, NewFileGetsOneAnsiLine) {
  WriteLog(u"연결실패 : 10.0.0.1");
  const std::string bytes = zorn::test::ReadBytes(file);
  EXPECT_TRUE(std::regex_match(bytes, std::regex(kStamp + "\xBF\xAC\xB0\xE1\xBD\xC7\xC6\xD0"
                                                         " : 10\\.0\\.0\\.1\r\n")))
      << bytes;
}

TEST_F(ActivityLog, NewestLineFirstAndEmptyTextGivesTheStampAlone) {
  WriteLog(u"A");
  WriteLog(u"B");
  WriteLog(u"");
  const std::string bytes = zorn::test::ReadBytes(file);
  EXPECT_TRUE(std::regex_match(bytes, std::regex(kStamp + "\r\n" + kStamp + "B\r\n" + kStamp +
                                                 "A\r\n")))
      << bytes;
}

TEST_F(ActivityLog, KeepsTheEncodingOfAByteOrderMark) {
  struct {
    const char* name;
    std::string before;
    std::string bom;
    std::string line2;  // the old line in the file's encoding
  } cases[] = {
      {"UTF-8", "\xEF\xBB\xBF\xEB\xAC\xBC\xEB\xA5\x98\r\n", "\xEF\xBB\xBF",
       "\xEB\xAC\xBC\xEB\xA5\x98\r\n"},
      {"UTF-16 LE", std::string("\xFF\xFE\x3C\xBB\x58\xB9\r\0\n\0", 10),
       std::string("\xFF\xFE", 2), std::string("\x3C\xBB\x58\xB9\r\0\n\0", 8)},
      {"UTF-16 BE", std::string("\xFE\xFF\xBB\x3C\xB9\x58\0\r\0\n", 10),
       std::string("\xFE\xFF", 2), std::string("\xBB\x3C\xB9\x58\0\r\0\n", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zorn::test::WriteBytes(file, c.before);
    WriteLog(u"X");
    const std::string after = zorn::test::ReadBytes(file);
    ASSERT_TRUE(after.starts_with(c.bom));
    EXPECT_TRUE(after.ends_with(c.line2));
    // the new line, decoded: 17 stamp characters and "X"
    const size_t unit = c.bom.size() == 3 ? 1 : 2;
    EXPECT_EQ(after.size(), c.bom.size() + (17 + 1 + 2) * unit + c.line2.size());
  }
}

TEST_F(ActivityLog, AnsiFileKeepsItsKoreanLinesAndAnyLineEnds) {
  // "물류" in code page 949, then a line ended by LF alone and one without an end.
  zorn::test::WriteBytes(file, "\xB9\xB0\xB7\xF9\r\nsecond\nthird");
  WriteLog(u"본사");
  const std::string bytes = zorn::test::ReadBytes(file);
  EXPECT_TRUE(std::regex_match(
      bytes, std::regex(kStamp + "\xBA\xBB\xBB\xE7\r\n\xB9\xB0\xB7\xF9\r\nsecond\r\nthird\r\n")))
      << bytes;
}

TEST_F(ActivityLog, UnwritableFileRaisesAndStaysUnchanged) {
  std::filesystem::create_directory(file);  // a folder where the file should be
  EXPECT_THROW(WriteLog(u"X"), zorn::Error);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

}  // namespace
