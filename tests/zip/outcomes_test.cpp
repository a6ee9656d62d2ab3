// The extractor's results as data: one record per entry acted on (OnEntryDone), in the order
// the entries were done, with the stored name, the destination and what became of it.
#include <gtest/gtest.h>

#include "ExtractTestUtil.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;
using Action = TZXEntryAction;

// Collects a copy of each outcome record by taking over the extractor's OnEntryDone event, so a
// test can check the whole run afterwards. It has to be constructed before ExtractTo, or the
// entries done earlier go unrecorded.
struct Outcomes {
  explicit Outcomes(TZipExtractor& zx) {
    // The handler captures this, so the object must stay at its address, neither moved nor
    // destroyed, for as long as the extractor may still raise the event.
    zx.OnEntryDone = [this](TZipExtractor&, const TZXEntryOutcome& o) { all.push_back(o); };
  }
  std::vector<std::u16string> Stored() const {
    std::vector<std::u16string> names;
    for (const auto& o : all) names.push_back(o.stored);
    return names;
  }
  std::vector<TZXEntryOutcome> all;
};

TEST(Outcomes, OneRecordPerEntryWrittenInTheArchivesOrder) {
  TempDir dir;
  const fs::path target = dir.Path() / "target";
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetUseDirOnlyEntries(true);
  Outcomes got(zx);
  ASSERT_EQ(ExtractTo(zx, Fixture("basic.zip"), target.u16string()), 0);
  const struct {
    std::u16string stored;
    bool folder;
  } expected[] = {
      {u"a.txt", false},         {u"readme", false},          {u"dir\\", true},
      {u"dir\\b.txt", false},    {u"dir\\sub\\", true},       {u"dir\\sub\\d.TXT", false},
      {u"dir\\sub\\c.dat", false}, {u"empty\\", true},
  };
  // Must be an ASSERT: the loop indexes expected by the position in got.all and would read past
  // its eight rows if there were more records.
  ASSERT_EQ(got.all.size(), std::size(expected));
  EXPECT_EQ(static_cast<int>(got.all.size()), zx.SuccessCnt());
  for (size_t k = 0; k < got.all.size(); ++k) {
    const TZXEntryOutcome& o = got.all[k];
    SCOPED_TRACE(Utf16ToUtf8(o.stored));
    EXPECT_EQ(o.stored, expected[k].stored);
    EXPECT_EQ(o.folder, expected[k].folder);
    EXPECT_EQ(o.action, Action::Written);
    EXPECT_EQ(o.placement, zorn::fs::Placement::InPlace);
    EXPECT_EQ(o.name, o.stored);
    // Only the end is compared because the temporary folder differs from run to run; dir\b.txt has
    // to end in target\dir\b.txt.
    EXPECT_TRUE(o.path.ends_with(u"target\\" + o.stored)) << Utf16ToUtf8(o.path);
    EXPECT_EQ(o.error, 0);
    // Record names use backslashes. With forward slashes, dir\sub\d.TXT becomes dir/sub/d.TXT,
    // which std::filesystem splits into folders on any platform.
    std::u16string relative = o.name;
    for (char16_t& c : relative) {
      if (c == u'\\') c = u'/';
    }
    EXPECT_EQ(fs::is_directory(target / relative), o.folder);
    // Needed beside the line above, since is_directory is also false for a file that is missing.
    EXPECT_TRUE(fs::exists(target / relative));
  }
}

TEST(Outcomes, AnEntryThatFailedIsSkippedWithItsReason) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  Outcomes got(zx);
  // The result is 0 although an entry fails its CRC: such a failure is reported through the
  // records and the problem list, not the return value.
  EXPECT_EQ(ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"target"), 0);
  EXPECT_EQ(got.Stored(), (std::vector<std::u16string>{u"one.txt", u"two.txt", u"three.txt"}));
  ASSERT_EQ(got.all.size(), 3u);
  EXPECT_EQ(got.all[0].action, Action::Written);
  EXPECT_EQ(got.all[2].action, Action::Written);
  const TZXEntryOutcome& failed = got.all[1];
  EXPECT_EQ(failed.action, Action::Skipped);
  EXPECT_EQ(failed.error, ZS_CRCError);
  EXPECT_EQ(failed.skip, StCRCError);
  ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
  EXPECT_EQ(failed.reason, zx.Body().FProblemList[0].second.FErrMessage);
  // Without this, two empty texts would satisfy the comparison above.
  EXPECT_FALSE(failed.reason.empty());
  // A skipped entry still carries the destination it would have had, although nothing exists
  // there.
  EXPECT_TRUE(failed.path.ends_with(u"target\\two.txt")) << Utf16ToUtf8(failed.path);
  EXPECT_FALSE(fs::exists(dir.Path() / "target" / "two.txt"));
}

// A name the name-change event gave: the record keeps the stored name beside the new one.
TEST(Outcomes, ARenamedEntryKeepsItsStoredName) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.OnSetExtName = [](TZipExtractor&, std::u16string& name, const std::u16string&,
                       bool& changed) {
    // The prefix adds a folder level, so the check on disk at the end shows that the new name was
    // used for writing and not just reported.
    name = u"renamed\\" + name;
    changed = true;
  };
  Outcomes got(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"target"), 0);
  ASSERT_FALSE(got.all.empty());
  EXPECT_EQ(got.all[0].stored, u"one.txt");
  EXPECT_EQ(got.all[0].name, u"renamed\\one.txt");
  EXPECT_TRUE(fs::exists(dir.Path() / "target" / "renamed" / "one.txt"));
}

TEST(Outcomes, ATestWritesNothingAndSaysSo) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  Outcomes got(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), dir / u"target",
                      {ExtrDirNames, ExtrOverWrite, ExtrForceDirs, ExtrTest}),
            0);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(got.all.empty());
  // Tested entries count as successes, just as written ones do.
  EXPECT_EQ(static_cast<int>(got.all.size()), zx.SuccessCnt());
  for (const auto& o : got.all) {
    EXPECT_EQ(o.action, Action::Tested);
    EXPECT_TRUE(o.path.empty());
  }
}

// A stop from the progress handler: the entries after it are skipped by the user.
TEST(Outcomes, AStopLeavesTheEntriesAfterItSkipped) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  int started = 0;
  zx.OnProgress = [&](TZipExtractor&, TZXProgressDetails& details) {
    // The order of the && operands matters: started goes up only on NewFile events, so the stop is
    // requested at the second entry begun and not at a later progress step.
    if (details.Order() == NewFile && ++started == 2) details.SetStop(true);
  };
  Outcomes got(zx);
  ExtractTo(zx, Fixture("basic.zip"), dir / u"target");
  ASSERT_EQ(got.all.size(), 8u);  // every entry
  // Counts the unbroken run of written records at the front. If that were 1, records 1 to 7 would
  // all have to be skipped by the user; a written entry after the stop fails the test.
  size_t written = 0;
  while (written < got.all.size() && got.all[written].action == Action::Written) ++written;
  EXPECT_EQ(static_cast<int>(written), zx.SuccessCnt());
  // Makes sure that at least one entry was skipped, so that the loop below has something to check.
  EXPECT_LT(written, got.all.size());
  for (size_t k = written; k < got.all.size(); ++k) {
    SCOPED_TRACE(Utf16ToUtf8(got.all[k].stored));
    EXPECT_EQ(got.all[k].action, Action::Skipped);
    EXPECT_EQ(got.all[k].skip, StUser);
  }
}

}  // namespace
}  // namespace zorn::zip::test
