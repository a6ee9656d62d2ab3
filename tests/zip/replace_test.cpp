// Updates that lose nothing, with archives made by Info-ZIP zip: an entry that fails or is
// stopped leaves the installed file as it was, the others are written, no file of the
// extractor's own stays behind (those a crashed run left are removed), and nothing is
// written through a folder link below the destination.
#include <gtest/gtest.h>

#include <cstdio>

#include "../support/FolderLink.h"
#include "ExtractTestUtil.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;
using zorn::test::FolderLink;

// The extractor's temporary and renamed-aside files below a folder.
std::vector<fs::path> OwnFiles(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().u16string().starts_with(kOwnFilePrefix)) found.push_back(e.path());
  }
  return found;
}

// The installed version: an archive unpacked without questions; the extraction's result.
int Install(const char* archive, const fs::path& target) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  return ExtractTo(zx, Fixture(archive), target.u16string());
}

TEST(Replace, AnUpdateWithADamagedEntryKeepsTheOldFileAndWritesTheOthers) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  ASSERT_EQ(Install("update_old.zip", target), 0);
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

// Written files take their place in groups, one flushed while the next is written: an
// update of more files than a group keeps the old file of each damaged entry, whichever
// group it falls in, writes every other, and reports them in the archive's order.
TEST(Replace, AnUpdateOfManyGroupsKeepsTheOldFilesOfItsDamagedEntries) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  ASSERT_EQ(Install("update_many_old.zip", target), 0);
  TZipExtractor zx;
  zx.SetUnattended(true);
  EXPECT_EQ(ExtractTo(zx, Fixture("update_many_damaged.zip"), target.u16string()), 0);
  EXPECT_EQ(zx.SuccessCnt(), 698);
  EXPECT_EQ(Skipped(zx), (std::vector<std::u16string>{u"d0\\f010.txt", u"d6\\f650.txt"}));
  for (int i = 0; i < 700; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%d/f%03d.txt", i / 100, i);
    const bool damaged = i == 10 || i == 650;
    ASSERT_TRUE(ReadText(target / name).starts_with(damaged ? "old version" : "new version"))
        << name;
  }
  EXPECT_TRUE(OwnFiles(dir.Path()).empty());
}

// A stop between the two renames of a replacement leaves the old file only under its aside
// name. The next run puts it back before it writes into the folder, even when that entry
// then fails; an aside copy whose file is whole goes.
TEST(Replace, AnAsideCopyWhoseFileIsMissingIsPutBack) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  ASSERT_EQ(Install("update_old.zip", target), 0);
  const std::string installed = ReadText(target / "two.txt");
  fs::rename(target / "two.txt", target / ".zx~7-1~two.txt");
  fs::copy_file(target / "one.txt", target / ".zx~7-2~one.txt");

  TZipExtractor zx;
  zx.SetUnattended(true);
  EXPECT_EQ(ExtractTo(zx, Fixture("update_damaged.zip"), target.u16string()), 0);
  EXPECT_EQ(Skipped(zx), std::vector<std::u16string>{u"two.txt"});
  EXPECT_EQ(ReadText(target / "two.txt"), installed);
  EXPECT_TRUE(ReadText(target / "one.txt").starts_with("new version of one.txt"));
  EXPECT_TRUE(OwnFiles(dir.Path()).empty());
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
  const FolderLink below(elsewhere, target / "folder");
  if (!below.Made()) GTEST_SKIP() << "no folder links here";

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

  // The destination folder itself may be a link: it is the operator's choice. An elevated
  // run follows it only when an administrator made it (Wine cannot show who owns a link: the
  // owner's answer is the test's).
  const FolderLink base(elsewhere, dir.Path() / "linked");
  ASSERT_TRUE(base.Made());
  const struct {
    const char* name;
    bool elevated;
    bool madeByAdmin;
    bool followed;
  } cases[] = {
      {"elevated, a user's link", true, false, false},
      {"not elevated", false, false, true},
      {"elevated, an administrator's link", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZipExtractor linked;
    linked.SetUnattended(true);
    linked.Body().FLinkTrust = {c.elevated, [&](const std::u16string&) { return c.madeByAdmin; }};
    EXPECT_EQ(ExtractTo(linked, Fixture("deflated.zip"), (dir.Path() / "linked").u16string()), 0);
    if (!c.followed) {
      EXPECT_EQ(linked.SuccessCnt(), 0);
      ASSERT_FALSE(linked.Body().FProblemList.empty());
      for (const auto& [name, problem] : linked.Body().FProblemList) {
        EXPECT_EQ(problem.FErrCode, ZS_LinkInPath);
      }
      EXPECT_FALSE(fs::exists(elsewhere / "text.txt"));
      continue;
    }
    EXPECT_TRUE(linked.Body().FProblemList.empty());
    EXPECT_EQ(ReadText(elsewhere / "folder" / "nested" / "deep.txt").size(), 250u);
  }
}

}  // namespace
}  // namespace zorn::zip::test
