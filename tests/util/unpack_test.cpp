// UnpackArchive with archives made by real tools: success only when every entry came out.
#include <gtest/gtest.h>

#include <algorithm>

#include "../zip/ExtractTestUtil.h"
#include "base/Hooks.h"
#include "util/CM_UpdateFunc.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// A component like the window's, whose boxes are answered (and counted) by the test.
std::unique_ptr<TZipExtractor> WindowExtractor(int& boxes) {
  auto zx = std::make_unique<TZipExtractor>();
  zx->OnZipDialog = [&boxes](TZipExtractor&, const std::u16string&, std::u16string& msg,
                             int& result, TMsgDlgButtons) {
    ++boxes;
    msg.clear();
    result = mrCancel;
  };
  return zx;
}

// The operator is told which entries were not unpacked, and why.
TEST(Unpack, NamesTheSkippedEntries) {
  TempDir dir;
  std::unique_ptr<TZipExtractor> none;
  std::u16string skipped = u"left over";
  EXPECT_FALSE(UnpackArchive(Fixture("crc_flip.zip"), dir / u"target", u"", none, &skipped));
  EXPECT_NE(skipped.find(u".txt: "), std::u16string::npos) << Utf16ToUtf8(skipped);
  EXPECT_EQ(skipped.back(), u'\r');
  EXPECT_TRUE(UnpackArchive(Fixture("basic.zip"), dir / u"other", u"", none, &skipped));
  EXPECT_EQ(skipped, u"");
}

TEST(Unpack, Results) {
  struct Case {
    const char* archive;
    bool result;
    int boxes;
    const char* present;  // a file that must be there afterwards, or none
  } cases[] = {
      {"basic.zip", true, 0, "dir/sub/c.dat"},
      {"eoc_only.zip", true, 0, nullptr},        // nothing to unpack is no failure
      {"trailing.zip", true, 1, "dir/b.txt"},    // a load warning only
      {"bad_time.zip", true, 0, "when.txt"},     // written whole, only its time not set
      {"crc_flip.zip", false, 0, "three.txt"},   // an entry skipped: the rest is there
      {"bad_deflate.zip", false, 1, "one.txt"},  // the extraction ended early
      {"truncated_cd.zip", false, 2, nullptr},   // directory cut: the archive is dropped
      {"cd_offset_past.zip", false, 4, nullptr},  // no directory where the end record says
      {"count_more.zip", false, 2, nullptr},      // fewer records than the end record counts
      {"cd_offset_wrong.zip", false, 1, "dir/b.txt"},  // found elsewhere: not to be trusted
      {"count_fewer.zip", false, 1, "a.txt"},  // entries beyond the count were left out
      {"cd_gap.zip", true, 1, "dir/sub/c.dat"},  // a gap before the end record loses nothing
      {"overlap.zip", false, 0, "bomb000.txt"},  // entries sharing their data are refused
      {"not_a_zip.zip", false, 2, nullptr},
      {"encrypted.zip", false, 1, nullptr},  // the password question was cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    TempDir dir;
    int boxes = 0;
    auto zx = WindowExtractor(boxes);
    EXPECT_EQ(UnpackArchive(Fixture(c.archive), dir / u"target", u"", zx), c.result);
    EXPECT_EQ(zx, nullptr);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "target"));
    if (c.present) {
      EXPECT_TRUE(fs::exists(dir.Path() / "target" / c.present));
    }
  }
}

TEST(Unpack, AMissingArchiveCreatesNothing) {
  TempDir dir;
  int boxes = 0;
  auto zx = WindowExtractor(boxes);
  EXPECT_FALSE(UnpackArchive(dir / u"missing.zip", dir / u"target", u"", zx));
  EXPECT_FALSE(fs::exists(dir.Path() / "target"));
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(zx, nullptr);
}

// The application-wide hourglass while it works (so that no control shows its own cursor
// while the extractor pumps messages), the default cursor again afterwards.
TEST(Unpack, ShowsTheApplicationsWaitCursorWhileItWorks) {
  std::vector<bool> switched;
  auto previous = SetWaitCursorSwitch([&](bool on) { switched.push_back(on); });
  TempDir dir;
  auto zx = std::make_unique<TZipExtractor>();
  std::vector<bool> duringExtraction;
  zx->OnMessage = [&](TZipExtractor&, int, const std::u16string&) {
    duringExtraction.push_back(switched == std::vector<bool>{true});
  };
  EXPECT_TRUE(UnpackArchive(Fixture("basic.zip"), dir / u"target", u"", zx));
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
  EXPECT_FALSE(duringExtraction.empty());
  EXPECT_EQ(std::count(duringExtraction.begin(), duringExtraction.end(), false), 0);

  switched.clear();
  EXPECT_FALSE(UnpackArchive(dir / u"missing.zip", dir / u"target", u"", zx));
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
  SetWaitCursorSwitch(std::move(previous));
}

TEST(Unpack, TwiceOverTheSameFolderWithThePassword) {
  TempDir dir;
  std::unique_ptr<TZipExtractor> window = std::make_unique<TZipExtractor>();
  window->SetUnattended(true);
  EXPECT_TRUE(UnpackArchive(Fixture("encrypted.zip"), dir / u"a\\b", u"secret", window));
  EXPECT_EQ(window, nullptr);  // the first call used and destroyed the window's extractor
  fs::permissions(dir.Path() / "a/b/noext", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(UnpackArchive(Fixture("encrypted.zip"), dir / u"a\\b", u"secret", window));
  ExpectSameTree(dir.Path() / "a/b", FixtureFile("ref") / "encrypted.zip");
}

}  // namespace
}  // namespace zorn::zip::test
