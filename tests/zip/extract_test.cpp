// Extraction of archives made by real tools, compared with what Info-ZIP unzip extracts;
// encrypted entries and their passwords; damaged data; the overwrite rules. Deflated entries
// are decoded both ways (in one call and streamed) wherever their data is what is tested.
#include <gtest/gtest.h>

#include "ExtractTestUtil.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// Each archive is extracted once per way in kBothWays, into a fresh folder, and the resulting tree
// is compared with the folder of the same name under the ref fixture. A new archive therefore
// needs its reference tree before it can join the table.
TEST(Extract, LikeUnzip) {
  struct Case {
    const char* archive;
    // Says whether loading shows a box. The warning does not change the result: stream_dd.zip must
    // still end with 0 and the full tree.
    bool loadWarning;
  } cases[] = {
      {"deflated.zip", 0},
      {"stored.zip", 0},
      {"zip64.zip", 0},
      {"dd.zip", 0},
      {"kr_utf8.zip", 0},
      {"kr_cp949.zip", 0},
      {"basic.zip", 0},
      {"big.zip", 0},
      // Streamed by zip: ZIP64 end records without escaped values in the end record, so the
      // directory is not where the end record alone places it: warning 160 when loading.
      {"stream_dd.zip", true},
  };
  for (const auto& way : kBothWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.archive) + ", " + way.name);
      TempDir dir;
      TZipExtractor zx;
      // Attached before ExtractTo, because the box for stream_dd.zip comes up while the archive is
      // being loaded.
      Recorder rec(zx);
      EXPECT_EQ(ExtractTo(zx, Fixture(c.archive), dir / u"out", way), 0);
      // The count is read after the extraction, so it also shows that extracting adds no box of
      // its own.
      EXPECT_EQ(rec.boxes.size(), c.loadWarning ? 1u : 0u);  // at loading
      EXPECT_TRUE(Skipped(zx).empty());
      ExpectSameTree(dir.Path() / "out", FixtureFile("ref") / c.archive);
    }
  }
}

// The byte that checks a password comes from the CRC, or from the entry's time when a data
// descriptor follows the data, since the CRC is not known yet when such an entry starts. One
// archive covers each rule; testing the wrong byte would refuse the right password.
TEST(Extract, EncryptedWithTheRightPassword) {
  for (const auto& way : kBothWays) {
    for (const char* archive : {"encrypted.zip", "enc_dd.zip"}) {  // check byte: CRC, time
      SCOPED_TRACE(std::string(archive) + ", " + way.name);
      TempDir dir;
      TZipExtractor zx;
      zx.SetUnattended(true);
      zx.SetPassword(u"secret");
      EXPECT_EQ(ExtractTo(zx, Fixture(archive), dir / u"out", way), 0);
      EXPECT_TRUE(Skipped(zx).empty());
      ExpectSameTree(dir.Path() / "out", FixtureFile("ref") / archive);
    }
  }
}

// A missing and a wrong password differ only in the result. In both cases all three entries are
// recorded as StBadPassword, no box is shown and no output folder is made.
TEST(Extract, EncryptedWithoutAPasswordWhileUnattended) {
  for (const char16_t* password : {u"", u"wrong"}) {
    SCOPED_TRACE(Utf16ToUtf8(password));
    TempDir dir;
    TZipExtractor zx;
    Recorder rec(zx);
    zx.SetUnattended(true);
    zx.SetPassword(password);
    // The first character decides: it is the terminating zero when no password is given, so 128 is
    // expected; for "wrong" it is a letter, so 111 is expected.
    const int expected = *password ? 111 : 128;
    EXPECT_EQ(ExtractTo(zx, Fixture("encrypted.zip"), dir / u"out"), expected);
    EXPECT_EQ(Skipped(zx), (std::vector<std::u16string>{u"text.txt", u"random.bin", u"noext"}));
    for (const auto& p : zx.Body().FProblemList) EXPECT_EQ(p.second.FSkipCode, StBadPassword);
    EXPECT_EQ(zx.SuccessCnt(), 0);
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));  // nothing on disk before the password
    EXPECT_TRUE(rec.boxes.empty());
  }
}

// Three sources of an answer in turn: the OnPasswordError event, the password box answered through
// OnZipDialog, and a box that is declined.
TEST(Extract, PasswordFromTheEventOrTheBox) {
  {
    TempDir dir;
    TZipExtractor zx;
    int asked = 0;
    zx.OnPasswordError = [&](TZipExtractor&, bool zipping, std::u16string& pw,
                             const std::u16string& forFile, unsigned&, TMsgDlgBtn& action) {
      EXPECT_FALSE(zipping);
      EXPECT_EQ(forFile, u"text.txt");
      ++asked;
      pw = u"secret";
      // The password in pw is used because the action says mbOK; the event has to set both.
      action = mbOK;
    };
    EXPECT_EQ(ExtractTo(zx, Fixture("encrypted.zip"), dir / u"out"), 0);
    EXPECT_EQ(asked, 1);  // the password that worked is tried first for the next entries
    EXPECT_EQ(zx.Password(), u"secret");
    EXPECT_EQ(zx.SuccessCnt(), 3);
  }
  {
    TempDir dir;
    TZipExtractor zx;
    std::vector<std::u16string> titles;
    zx.OnZipDialog = [&](TZipExtractor&, const std::u16string& title, std::u16string& msg,
                         int& result, TMsgDlgButtons) {
      titles.push_back(title);
      // The title is stored first, so a size of 1 marks the first question. It gets a wrong
      // password and the second question gets the right one.
      msg = titles.size() == 1 ? u"bad" : u"secret";
      result = mrOk;
    };
    // Leaves room for a wrong answer: two of the three permitted questions are used.
    zx.SetPasswordReqCount(3);
    EXPECT_EQ(ExtractTo(zx, Fixture("encrypted.zip"), dir / u"out"), 0);
    // Two questions for three extracted entries: the wrong answer is asked about again, and the
    // password that worked then serves the other entries without a question.
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Password", u"Password"}));
    EXPECT_EQ(zx.SuccessCnt(), 3);
  }
  // Declining ends the whole operation with 143 instead of skipping one entry, whether the answer
  // is mrCancel or mrAll.
  for (int answer : {mrCancel, mrAll}) {
    TempDir dir;
    TZipExtractor zx;
    Recorder rec(zx);
    rec.answer = answer;
    EXPECT_EQ(ExtractTo(zx, Fixture("encrypted.zip"), dir / u"out"), 143);
    EXPECT_EQ(rec.boxes.size(), 1u);  // the question only: a cancellation shows no box
    EXPECT_EQ(zx.SuccessCnt(), 0);
  }
}

// A CRC mismatch is a matter of the entry, not of the operation: the result stays 0, and the
// failure shows only in FProblemList and FSpecArgsExcl.
TEST(Extract, ACrcErrorSkipsOnlyItsEntryAndLeavesNoFile) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("crc_flip.zip"), dir / u"out"), 0);
  EXPECT_EQ(zx.SuccessCnt(), 2);
  EXPECT_TRUE(fs::exists(dir.Path() / "out/one.txt"));
  EXPECT_FALSE(fs::exists(dir.Path() / "out/two.txt"));
  EXPECT_TRUE(fs::exists(dir.Path() / "out/three.txt"));
  ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
  EXPECT_EQ(zx.Body().FProblemList[0].second.FSkipCode, StCRCError);
  EXPECT_EQ(zx.FSpecArgsExcl, (std::vector<std::u16string>{u"two.txt"}));
  EXPECT_TRUE(rec.boxes.empty());

  // The event may keep it.
  zx.OnCRC32Error = [](TZipExtractor&, const std::u16string& name, uint32_t found,
                       uint32_t expected, bool& doExtract) {
    EXPECT_EQ(name, u"two.txt");
    EXPECT_NE(found, expected);
    // Overrules the mismatch, so the file is kept although its CRC is wrong.
    doExtract = true;
  };
  // The first run left the extracted names in FSpecArgs and two.txt in FSpecArgsExcl. Left in
  // place they would act as the selection of the next run and keep two.txt out, so both are
  // cleared.
  zx.FSpecArgs.clear();
  zx.FSpecArgsExcl.clear();
  EXPECT_EQ(zx.Extract(), 0);
  // The count starts again with each run: 3, not 2 + 3.
  EXPECT_EQ(zx.SuccessCnt(), 3);
  EXPECT_TRUE(fs::exists(dir.Path() / "out/two.txt"));
}

// The CRC is complete only after the last byte has been decoded, when part of a large file may
// already be on disk. The test requires that big.txt is gone afterwards and that the next entry
// still extracts.
TEST(Extract, ACrcErrorInALargeEntryWrittenOnASecondThread) {
  for (const auto& way : kBothWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    TZipExtractor zx;
    zx.SetUnattended(true);
    EXPECT_EQ(ExtractTo(zx, Fixture("big_badcrc.zip"), dir / u"out", way), 0);
    EXPECT_FALSE(fs::exists(dir.Path() / "out/big.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() / "out/after.txt"));
    ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
    EXPECT_EQ(zx.Body().FProblemList[0].second.FSkipCode, StCRCError);
  }
}

// Entries whose data overlaps another entry's (300 entries sharing one deflated block, the
// first spanning all the others) or whose local header lies past the directory are skipped
// with an error; the others extract. Tested also without writing.
TEST(Extract, OverlappingEntriesAndHeadersPastTheDirectoryAreSkipped) {
  const struct {
    const char* archive;
    const char* extracted;
    // Number of entries refused: of the 300 in overlap.zip the first comes out, which leaves 299.
    size_t skipped;
    int id;
  } cases[] = {
      {"overlap.zip", "bomb000.txt", 299, ZS_ZipDataError},
      {"past_directory.zip", "first.txt", 1, ZS_LOHBadRead},
  };
  for (const auto& c : cases) {
    for (bool testing : {false, true}) {
      for (const auto& way : kBothWays) {
        SCOPED_TRACE(std::string(c.archive) + (testing ? " tested, " : ", ") + way.name);
        TempDir dir;
        TZipExtractor zx;
        zx.SetUnattended(true);
        TZXExtrOpts options = kInstallerOptions;
        if (testing) options.Include(ExtrTest);
        // The result is 0 even with 299 entries skipped, so the checks that matter are those on
        // the lists below.
        EXPECT_EQ(ExtractTo(zx, Fixture(c.archive), dir / u"out", way, options), 0);
        EXPECT_EQ(zx.SuccessCnt(), 1);
        // After a run FSpecArgs holds the names that came out, in test runs too.
        EXPECT_EQ(zx.FSpecArgs, (std::vector<std::u16string>{U16(c.extracted)}));
        ASSERT_EQ(zx.Body().FProblemList.size(), c.skipped);
        for (const auto& p : zx.Body().FProblemList) {
          EXPECT_EQ(p.second.FErrCode, c.id);
          EXPECT_EQ(p.second.FSkipCode, StGeneralExtractError);
        }
        // A test run creates no output folder, so there is nothing to take a snapshot of. In a
        // writing run the single item shows that the skipped entries left no files.
        if (!testing) {
          EXPECT_EQ(Snapshot(dir.Path() / "out").size(), 1u);
        }
      }
    }
  }
}

// Two kinds of damage in the middle entry of three. Broken deflate data ends the operation with
// 161, so three.txt is never reached; data that is too long costs only its own entry. one.txt,
// finished before the damage, stays in both cases.
TEST(Extract, DamagedDataEndsOrSkips) {
  struct Case {
    const char* archive;
    int result;
    bool threeExtracted;
    // Text of the one box expected. Null means that no box may appear and the error is looked up
    // in FProblemList instead.
    const char16_t* box;
  } cases[] = {
      {"bad_deflate.zip", 161, false, u"ZLib Error: Data error"},  // ends the operation
      {"too_long.zip", 0, true, nullptr},                          // 134: skipped
  };
  for (const auto& way : kBothWays) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.archive) + ", " + way.name);
      TempDir dir;
      TZipExtractor zx;
      Recorder rec(zx);
      EXPECT_EQ(ExtractTo(zx, Fixture(c.archive), dir / u"out", way), c.result);
      EXPECT_TRUE(fs::exists(dir.Path() / "out/one.txt"));
      EXPECT_FALSE(fs::exists(dir.Path() / "out/two.txt"));  // no broken file left behind
      EXPECT_EQ(fs::exists(dir.Path() / "out/three.txt"), c.threeExtracted);
      if (c.box) {
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].text, c.box);
      } else {
        EXPECT_TRUE(rec.boxes.empty());
        // at() throws on an empty list, so a missing record fails the test instead of reading past
        // the end.
        EXPECT_EQ(zx.Body().FProblemList.at(0).second.FErrCode, 134);
      }
    }
  }
}

TEST(Extract, OverwriteRules) {
  // Each existing file is made older or newer than its entry (2021-03-04).
  const auto older = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
  const auto newer = fs::file_time_type::clock::now();
  struct Case {
    const char* name;
    TZXExtrOpts options;
    bool existingIsNewer;
    // Judged by content: the file counts as replaced when it no longer reads "old".
    bool replaced;
    int skipId;  // 0: not skipped
  } cases[] = {
      {"overwrite", kInstallerOptions, true, true, 0},
      {"update, newer file stays", {ExtrDirNames, ExtrOverWrite, ExtrUpdate}, true, false, 92},
      {"update, older file replaced", {ExtrDirNames, ExtrOverWrite, ExtrUpdate}, false, true, 0},
      {"no overwrite", {ExtrDirNames}, false, false, 92},
      {"freshen, older file replaced", {ExtrDirNames, ExtrOverWrite, ExtrFreshen}, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.Path() / "out");
    const fs::path existing = dir.Path() / "out/text.txt";
    WriteBytes(existing, {'o', 'l', 'd'});
    // Must come after WriteBytes, since writing sets the time to the present and would make every
    // file the newer one.
    fs::last_write_time(existing, c.existingIsNewer ? newer : older);
    TZipExtractor zx;
    zx.SetUnattended(true);
    // text.txt already exists in the output folder and noext does not, so each case shows both
    // what happens to a file in the way and what happens to a missing one.
    zx.FSpecArgs = {u"text.txt", u"noext"};
    ExtractTo(zx, Fixture("deflated.zip"), dir / u"out", c.options);
    EXPECT_EQ(ReadText(existing) != "old", c.replaced);
    const bool freshen = c.options.Has(ExtrFreshen);
    // Freshening only renews files that are already there, so noext is not created; with the other
    // option sets it is.
    EXPECT_EQ(fs::exists(dir.Path() / "out/noext"), !freshen);  // 100 for a missing file
    std::vector<int> ids;
    for (const auto& p : zx.Body().FProblemList) ids.push_back(p.second.FErrCode);
    // Builds the exact list of codes: {92} when text.txt is kept, {100} when freshening passes
    // over noext, and an empty list for a plain overwrite.
    std::vector<int> expected;
    if (c.skipId) expected.push_back(c.skipId);
    if (freshen) expected.push_back(100);
    EXPECT_EQ(ids, expected);
  }
}

TEST(Extract, AReadOnlyFileInTheWayIsReplaced) {
  TempDir dir;
  fs::create_directories(dir.Path() / "out");
  const fs::path existing = dir.Path() / "out/text.txt";
  WriteBytes(existing, {'o', 'l', 'd'});
  // Takes away the write permission of owner, group and others, so the file in the way is
  // read-only for everyone.
  fs::permissions(existing,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  TZipExtractor zx;
  zx.FSpecArgs = {u"text.txt", u"ro.txt"};
  EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), dir / u"out"), 0);
  EXPECT_EQ(ReadText(existing).substr(0, 6), "A line");
  // The new file takes its permissions from the entry and not from the read-only file it replaced.
  EXPECT_NE(fs::status(existing).permissions() & fs::perms::owner_write, fs::perms::none);
  // And an entry that is read-only in the archive comes out read-only.
  EXPECT_EQ(fs::status(dir.Path() / "out/ro.txt").permissions() & fs::perms::owner_write,
            fs::perms::none);
}

// Without ExtrDirNames both entries are written to out/x.txt. With ExtrOverWrite the later one
// wins and both count as extracted (2 successes, 0 problems); without it the first stays and the
// second is recorded (1 and 1).
TEST(Extract, FolderNamesDroppedPutSameNamesInOnePlace) {
  for (bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite);
    TempDir dir;
    TZipExtractor zx;
    zx.SetUnattended(true);
    // ExtrForceDirs is needed because the output folder does not exist yet; without it the run
    // would end with 29, as the next test shows.
    TZXExtrOpts options{ExtrForceDirs};
    if (overwrite) options.Include(ExtrOverWrite);
    EXPECT_EQ(ExtractTo(zx, Fixture("samename.zip"), dir / u"out", options), 0);
    EXPECT_EQ(ReadText(dir.Path() / "out/x.txt"), overwrite ? "from b" : "from a");
    EXPECT_FALSE(fs::exists(dir.Path() / "out/a"));
    EXPECT_EQ(zx.SuccessCnt(), overwrite ? 2 : 1);
    EXPECT_EQ(zx.Body().FProblemList.size(), overwrite ? 0u : 1u);
  }
}

TEST(Extract, BaseFolderMustExistWithoutForceDirs) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("basic.zip"), dir / u"missing", {ExtrDirNames}), 29);
  EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
  ASSERT_EQ(rec.boxes.size(), 1u);
  // rfind with position 0 looks only at the start, so this is a prefix test. The rest of the text
  // is left out because the path in the temporary folder varies.
  EXPECT_EQ(rec.boxes[0].text.rfind(u"Error building extract base path '", 0), 0u);
  // The same extractor is used again: a refused base folder must not keep a later run from
  // succeeding.
  EXPECT_EQ(ExtractTo(zx, Fixture("basic.zip"), dir / u"missing", kInstallerOptions), 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "missing/dir/sub/c.dat"));
}

}  // namespace
}  // namespace zorn::zip::test
