// Updates that lose nothing, with archives made by Info-ZIP zip: an entry that fails or is
// stopped leaves the installed file as it was, the others are written, no file of the
// extractor's own stays behind (those a crashed run left are removed), and nothing is
// written through a folder link below the destination.
#include <gtest/gtest.h>

#include "ExtractTestUtil.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// The extractor's temporary and renamed-aside files below a folder.
std::vector<fs::path> OwnFiles(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().u16string().starts_with(kOwnFilePrefix)) found.push_back(e.path());
  }
  return found;
}

TEST(Replace, AnUpdateWithADamagedEntryKeepsTheOldFileAndWritesTheOthers) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  {
    TZipExtractor zx;
    zx.SetUnattended(true);
    ASSERT_EQ(ExtractTo(zx, Fixture("update_old.zip"), target.u16string()), 0);
  }
  const std::string installed = ReadText(target / "two.txt");
  ASSERT_TRUE(installed.starts_with("old version of two.txt"));
  WriteBytes(target / ".zx~dead-7.tmp", {'c', 'u', 't'});  // what a crashed run left

  for (int run = 0; run < 2; ++run) {  // a retry loses nothing either
    SCOPED_TRACE(run);
    TZipExtractor zx;
    zx.SetUnattended(true);
    EXPECT_EQ(ExtractTo(zx, Fixture("update_damaged.zip"), target.u16string()), 0);
    EXPECT_EQ(zx.SuccessCnt(), 2);
    EXPECT_EQ(Skipped(zx), std::vector<std::u16string>{u"two.txt"});
    EXPECT_EQ(ReadText(target / "two.txt"), installed);
    EXPECT_TRUE(ReadText(target / "one.txt").starts_with("new version of one.txt"));
    EXPECT_TRUE(ReadText(target / "three.txt").starts_with("new version of three.txt"));
    EXPECT_TRUE(OwnFiles(dir.Path()).empty());
  }
}

TEST(Replace, AStopInTheMiddleOfALargeEntryKeepsTheOldFile) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  fs::create_directories(target);
  WriteBytes(target / "large.bin", {'o', 'l', 'd'});
  TZipExtractor zx;
  Recorder rec(zx);
  int64_t stoppedAt = 0;
  zx.OnProgress = [&](TZipExtractor& z, TZXProgressDetails& d) {
    if (d.Order() == ProgressUpdate && d.ItemPosition() > 0 && !z.Cancel()) {
      stoppedAt = d.ItemPosition();
      z.SetCancel(true);
    }
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("large.zip"), target.u16string()), ZS_Abort);
  EXPECT_GT(stoppedAt, 0);
  EXPECT_EQ(ReadText(target / "large.bin"), "old");
  EXPECT_TRUE(OwnFiles(dir.Path()).empty());
}

TEST(Replace, NothingIsWrittenThroughAFolderLinkBelowTheDestination) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  const fs::path elsewhere = dir.Path() / "elsewhere";
  fs::create_directories(target);
  fs::create_directories(elsewhere / "nested");
  WriteBytes(elsewhere / "nested" / "deep.txt", {'t', 'h', 'e', 'i', 'r', 's'});
  std::error_code ec;
  fs::create_directory_symlink(elsewhere, target / "folder", ec);
  if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();

  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetUseDirOnlyEntries(true);
  EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
  EXPECT_EQ(Skipped(zx), (std::vector<std::u16string>{u"folder\\", u"folder\\nested\\",
                                                       u"folder\\nested\\deep.txt"}));
  for (const auto& [name, problem] : zx.Body().FProblemList) {
    EXPECT_EQ(problem.FErrCode, ZS_LinkInPath);
    EXPECT_EQ(problem.FSkipCode, StPathError);
  }
  EXPECT_EQ(ReadText(elsewhere / "nested" / "deep.txt"), "theirs");
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(elsewhere),
                          fs::recursive_directory_iterator()),
            2);
  EXPECT_EQ(ReadText(target / "text.txt").size(), 7000u);  // the others were written

  // The destination folder itself may be a link: it is the operator's choice.
  fs::create_directory_symlink(elsewhere, dir.Path() / "linked");
  TZipExtractor zx2;
  zx2.SetUnattended(true);
  EXPECT_EQ(ExtractTo(zx2, Fixture("deflated.zip"), (dir.Path() / "linked").u16string()), 0);
  EXPECT_TRUE(zx2.Body().FProblemList.empty());
  EXPECT_EQ(ReadText(elsewhere / "folder" / "nested" / "deep.txt").size(), 250u);
}

}  // namespace
}  // namespace zorn::zip::test
