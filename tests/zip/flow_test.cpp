// The extract operation as a whole: selection by patterns and switches, the lists it
// leaves behind, test runs, stopping and cancelling, failures of handlers during it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ExtractTestUtil.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// No archive is an error with a box, while an archive without entries is a success that extracts
// nothing and does not even create the base folder.
TEST(Flow, NoArchiveAndAnEmptyArchive) {
  TZipExtractor zx;
  Recorder rec(zx);
  EXPECT_EQ(zx.Extract(), 109);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Error - no zip file specified!");

  TempDir dir;
  EXPECT_EQ(ExtractTo(zx, Fixture("eoc_only.zip"), dir / u"out"), 0);
  EXPECT_EQ(zx.SuccessCnt(), 0);
  // Still the box from the first call; the empty archive adds none.
  EXPECT_EQ(rec.boxes.size(), 1u);
  EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

// FSpecArgs and FSpecArgsExcl are both input and output: they select the entries before a run and
// afterwards hold what was extracted and what was not.
TEST(Flow, ListsAfterAnExtractionAndASecondOne) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  EXPECT_EQ(ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"out"), 0);
  EXPECT_EQ(zx.FSpecArgs, (std::vector<std::u16string>{u"one.txt", u"three.txt"}));
  EXPECT_EQ(zx.FSpecArgsExcl, (std::vector<std::u16string>{u"two.txt"}));
  // Left as they are, the lists select by those names in the next archive.
  EXPECT_EQ(ExtractTo(zx, Fixture("too_long.zip"), dir / u"second"), 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "second/one.txt"));
  EXPECT_FALSE(fs::exists(dir.Path() / "second/two.txt"));
  EXPECT_TRUE(fs::exists(dir.Path() / "second/three.txt"));
}

TEST(Flow, SpecificationsAndSwitches) {
  struct Case {
    // Given to FSpecArgs as they stand. /E: takes away names that match its patterns, /J:+ drops
    // the folder part, and /F: as an item of its own moves the items after it to another base
    // folder. A pattern that finds nothing ends with 102 and the switch /Q with 67.
    std::vector<std::u16string> items;
    std::vector<std::u16string> files;  // under the base folder
    int result;
  } cases[] = {
      {{u"*.txt"}, {u"empty.txt", u"folder/nested/deep.txt", u"ro.txt", u"text.txt"}, 0},
      {{u"*.txt /E:*deep*|ro*"}, {u"empty.txt", u"text.txt"}, 0},
      {{u"folder\\nested\\deep.txt /J:+"}, {u"deep.txt"}, 0},
      {{u"/F:{out}\\sub", u"noext", u"TEXT.TXT"}, {u"sub/noext", u"sub/text.txt"}, 0},
      {{u"noext >> ignored"}, {u"noext"}, 0},
      {{u"nothing*"}, {}, 102},
      {{u"noext /Q"}, {}, 67},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.items[0]));
    TempDir dir;
    TZipExtractor zx;
    zx.SetUnattended(true);
    zx.FSpecArgs = c.items;
    // The temporary folder exists only from here on, so its path replaces {out} now, in the
    // extractor's copy and not in the table. The 5 is the length of "{out}".
    for (auto& item : zx.FSpecArgs) {
      if (item.find(u"{out}") != std::u16string::npos)
        item.replace(item.find(u"{out}"), 5, dir / u"out");
    }
    EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), dir / u"out"), c.result);
    std::vector<std::u16string> files;
    // The cases that extract nothing leave no base folder, and the file list then has to stay
    // empty.
    if (fs::exists(dir.Path() / "out")) {
      for (const auto& [name, s] : Snapshot(dir.Path() / "out")) {
        // Folders are left out, so folder/nested does not turn up beside deep.txt. The comparison
        // below depends on order: the table names files in the order of the snapshot.
        if (!s.folder) files.push_back(name);
      }
    }
    EXPECT_EQ(files, c.files);
  }
}

// A test run fills the same counts and lists as a real one: two.txt still fails its CRC check. The
// base folder is not created although ExtrForceDirs is set.
TEST(Flow, TestModeWritesNothing) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  std::vector<int> messages;
  EXPECT_EQ(
      ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"out", {ExtrDirNames, ExtrForceDirs, ExtrTest}),
      0);
  EXPECT_EQ(zx.SuccessCnt(), 2);
  EXPECT_EQ(zx.FSpecArgs, (std::vector<std::u16string>{u"one.txt", u"three.txt"}));
  EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

// A stop leaves the batch in an orderly way. The entry just finished counts, the others are
// recorded as skipped by the user, and EndOfBatch is still sent.
TEST(Flow, AStopFromTheProgressHandlerSkipsTheRest) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  std::vector<TZXProgressType> orders;
  zx.OnProgress = [&](TZipExtractor&, TZXProgressDetails& d) {
    orders.push_back(d.Order());
    // First true when one.txt is done, which gives one success and leaves two.txt and three.txt to
    // be skipped.
    if (d.Order() == EndOfItem) d.SetStop(true);
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"out"), 45);
  EXPECT_EQ(zx.SuccessCnt(), 1);
  EXPECT_EQ(Skipped(zx), (std::vector<std::u16string>{u"two.txt", u"three.txt"}));
  for (const auto& p : zx.Body().FProblemList) EXPECT_EQ(p.second.FSkipCode, StUser);
  // Unlike SetCancel, which ends without a box in the next test, a stop is shown to the user.
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Entry cancelled");
  EXPECT_EQ(orders.front(), TotalFiles2Process);
  EXPECT_EQ(orders.back(), EndOfBatch);
  EXPECT_EQ(zx.TotalSizeToProcess(), zx.ProgressDetail().TotalSize());
}

// The result depends on where the cancellation is noticed: 143 between entries, 139 while data is
// being processed.
TEST(Flow, CancellationBetweenAndWithinEntries) {
  struct Case {
    TZXProgressType when;
    int result;
  } cases[] = {
      {EndOfItem, 143},       // the check before the next entry
      {ProgressUpdate, 139},  // the engine's check after a buffer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    TempDir dir;
    TZipExtractor zx;
    Recorder rec(zx);
    zx.OnProgress = [&](TZipExtractor& z, TZXProgressDetails& d) {
      // Limited to the first entry, text.txt. At EndOfItem the file is complete and kept; at
      // ProgressUpdate it is unfinished and must be gone afterwards.
      if (d.Order() == c.when && d.ItemNumber() == 1) z.SetCancel(true);
    };
    EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), dir / u"out"), c.result);
    EXPECT_TRUE(rec.boxes.empty());
    // The entry being written when the abort came is not left half written.
    EXPECT_EQ(fs::exists(dir.Path() / "out/text.txt"), c.when == EndOfItem);
    EXPECT_FALSE(fs::exists(dir.Path() / "out/random.bin"));
  }
  // The same for a large entry written on a second thread.
  TempDir dir;
  TZipExtractor zx;
  zx.OnProgress = [&](TZipExtractor& z, TZXProgressDetails& d) {
    // Waits until more than 300000 bytes have passed, so that the request arrives well inside the
    // entry.
    if (d.Order() == ProgressUpdate && d.ItemPosition() > 300000) z.SetCancel(true);
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("big.zip"), dir / u"out"), 139);
  EXPECT_FALSE(fs::exists(dir.Path() / "out/big.txt"));
}

TEST(Flow, ExtractFromAProgressHandlerIsRefused) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  int inner = -1;
  zx.OnProgress = [&](TZipExtractor& z, TZXProgressDetails& d) {
    // The -1 lets the nested call happen once. It is answered with 27 while the running extraction
    // goes on to its normal end.
    if (d.Order() == NewFile && inner == -1) inner = z.Extract();
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("basic.zip"), dir / u"out"), 0);
  EXPECT_EQ(inner, 27);
  // The refused call stays visible in the state after the extraction has ended, although the
  // result is 0.
  EXPECT_EQ(zx.State(), ZsReentered);
  // The five files and three folder entries of basic.zip.
  EXPECT_EQ(zx.SuccessCnt(), 8);
}

// An exception from a handler ends the extraction with 1 and its text goes into the box, but the
// handler is still called once more for EndOfBatch, so a display can be closed.
TEST(Flow, AFailingProgressHandlerEndsTheBatch) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  bool batchEnded = false;
  zx.OnProgress = [&](TZipExtractor&, TZXProgressDetails& d) {
    if (d.Order() == EndOfBatch) batchEnded = true;
    if (d.Order() == NewFile) throw std::runtime_error("handler failed");
  };
  EXPECT_EQ(ExtractTo(zx, Fixture("basic.zip"), dir / u"out"), 1);
  EXPECT_TRUE(batchEnded);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Unknown Error: handler failed");
}

}  // namespace
}  // namespace zorn::zip::test
