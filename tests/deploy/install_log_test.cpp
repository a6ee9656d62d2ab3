// The installation log in a real file: sections appended, timed one-line steps, secrets
// masked; and the lock that keeps one installer per session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/utf.h"
#include "deploy/DeployPort.h"
#include "deploy/InstallLog.h"
#include "support/TempFolder.h"

namespace zorn::deploy {
namespace {

// Opens in binary mode so that the CRLF line ends reach the checks unchanged. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::u16string PathText(const std::filesystem::path& path) { return path.u16string(); }

// The log is one object shared by the whole process, so each test must leave it closed. TearDown
// runs before the members are destroyed, which releases the file before the temporary folder is
// removed.
class InstallLogTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallLog::Get().Close(); }
  test::TempFolder folder;
  // Must stay below the folder, from which it is initialised. The Korean name with a space checks
  // that the path survives as Unicode.
  std::filesystem::path file = folder.Path() / std::filesystem::path(u"설치 로그.log");
};

TEST_F(InstallLogTest, AppendsOneSectionPerRunWithTimedSteps) {
  InstallLog& log = InstallLog::Get();
  LogStep(u"before the log is open: nowhere");
  log.Open(PathText(file), u"10.0.0.0", u"/SILENT /USER=DEMO", u"silent");
  LogStep(u"server 127.0.0.1:2121 passive");
  LogStep(u"two\r\nlines\r\n");
  log.Close();
  log.Open(PathText(file), u"10.0.0.0", u"", u"window");
  LogStep(u"second run");

  // The second section is still open here, so a step has to reach the file when it is logged, not
  // at Close.
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.find("nowhere"), std::string::npos);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the LF, so the CR must still be there; an empty string would mean a
    // bare LF.
    ASSERT_FALSE(line.empty() || line.back() != '\r') << "CRLF line ends";
    line.pop_back();
    lines.push_back(line);
  }
  // A section is a blank line, the header and five facts, then its steps: 7 + 2 for the first run
  // and 7 + 1 for the second make 17.
  ASSERT_EQ(lines.size(), 17u) << text;
  const std::regex header(R"(==== zorn_Install 10\.0\.0\.0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ====)");
  const std::regex step(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  .+)");
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(std::regex_match(lines[1], header)) << lines[1];
  EXPECT_NE(lines[2].find("  system: "), std::string::npos);
  EXPECT_NE(lines[3].find("  user: "), std::string::npos);
  EXPECT_TRUE(lines[4].ends_with("  elevated: yes") || lines[4].ends_with("  elevated: no"));
  EXPECT_TRUE(lines[5].ends_with("  command line: /SILENT /USER=DEMO"));
  EXPECT_TRUE(lines[6].ends_with("  mode: silent"));
  EXPECT_TRUE(lines[7].ends_with("  server 127.0.0.1:2121 passive"));
  // A line break inside a step becomes a bar and the one at the end is dropped, which keeps every
  // step on one line.
  EXPECT_TRUE(lines[8].ends_with("  two | lines")) << lines[8];
  for (int i : {2, 3, 4, 5, 6, 7, 8}) EXPECT_TRUE(std::regex_match(lines[i], step)) << lines[i];
  EXPECT_EQ(lines[9], "");
  EXPECT_TRUE(std::regex_match(lines[10], header));
  EXPECT_TRUE(lines[14].ends_with("  command line: (none)"));
  EXPECT_TRUE(lines[16].ends_with("  second run"));
}

// Secrets are replaced wherever they occur, even inside a longer word, as in ***번호. If the shorter
// password were masked first, the longer one would leave ***Extended behind, which the second
// search would find. The empty secret must be ignored, since it would match at every position.
TEST_F(InstallLogTest, NeverWritesARegisteredSecret) {
  InstallLog& log = InstallLog::Get();
  log.Open(PathText(file), u"10.0.0.0", u"/SILENT", u"silent");
  log.AddSecret(u"Ftp#Pass1");
  log.AddSecret(u"Ftp#Pass1Extended");  // one secret inside another is masked whole
  log.AddSecret(u"");
  log.AddSecret(u"비밀");
  LogStep(u"box: login Ftp#Pass1Extended failed for Ftp#Pass1 and 비밀번호");
  const std::string text = ReadAll(file);
  EXPECT_EQ(text.find("Ftp#Pass1"), std::string::npos) << text;
  EXPECT_EQ(text.find("Extended"), std::string::npos) << text;
  EXPECT_NE(text.find("box: login *** failed for *** and ***번호"), std::string::npos) << text;
}

// Logging is optional to the installation: a failed Open neither throws nor creates the folder,
// and later steps are dropped.
TEST_F(InstallLogTest, AFolderThatCannotBeWrittenCostsNothing) {
  InstallLog& log = InstallLog::Get();
  log.Open(PathText(folder.Path() / "missing" / "i.log"), u"10", u"", u"window");
  LogStep(u"lost, without an error");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST(TransferFigures, BytesSecondsRateAndResume) {
  EXPECT_EQ(TransferFigures(2097152, 2.0, 0), u"2097152 bytes in 2.00 s (1024.0 KiB/s)");
  // The rate counts only what this transfer fetched: 3145728 - 1048576 = 2097152 bytes in one
  // second, or 2048 KiB/s. The total still includes the resumed part.
  EXPECT_EQ(TransferFigures(3145728, 1.0, 1048576),
            u"3145728 bytes in 1.00 s (2048.0 KiB/s), resumed from 1048576");
  // Zero seconds must give a rate of 0.0, not a division by zero.
  EXPECT_EQ(TransferFigures(0, 0, 0), u"0 bytes in 0.00 s (0.0 KiB/s)");
}

TEST(SessionLock, OneHolderAtATime) {
  const std::u16string name = u"zorn_test_lock_" + U16(std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  auto first = port::TakeSessionLock(name);
  ASSERT_TRUE(first);
  // The second request comes from the same process and is still refused, so the lock does not
  // count repeated takes by its holder.
  EXPECT_FALSE(port::TakeSessionLock(name));  // a second installer of the session
  EXPECT_TRUE(port::TakeSessionLock(name + u"_other"));
  first.reset();
  EXPECT_TRUE(port::TakeSessionLock(name));  // free again once the first has ended
}

TEST(DeployPort, ReadsThePasswordFilesFirstLine) {
  test::TempFolder folder;
  const auto path = folder.Path() / "pw.txt";
  // The stream is a temporary, so the file is written and closed before it is read. The byte order
  // mark and the CR must not end up in the password.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" "비밀 Pass1\r\nsecond line\r\n";
  EXPECT_EQ(port::ReadFirstLine(PathText(path)), std::optional<std::u16string>(u"비밀 Pass1"));
  // A missing file gives nullopt, which keeps it apart from a first line that is empty.
  EXPECT_EQ(port::ReadFirstLine(PathText(folder.Path() / "none.txt")), std::nullopt);
}

}  // namespace
}  // namespace zorn::deploy
