// Loading archives made by real tools: end records, ZIP64, programs in front, damaged
// directories, missing, locked and changed files.
#include <gtest/gtest.h>

#include "ZipTestUtil.h"
#include "zip/ZXPort.h"

namespace zorn::zip::test {
namespace {

// Checks what the component holds after being given an archive: error id, entry count, boxes shown
// and the reader's own fields. Setting the file name is what loads the directory, so each test
// sets unattended mode or attaches a Recorder first and inspects the component afterwards. A
// nonzero id does not mean an empty directory, since several damaged archives still yield entries.
// Later tests go below the component to the reader, reopening a changed file, meeting a locked one
// and loading from memory.
TEST(Directory, ArchivesLoadOrFailWithTheirId) {
  struct Case {
    const char* file;
    int errCode;
    int count;
    const char16_t* box;  // the box shown, or none
    // Independent of errCode: trailing.zip (159) and cd_gap.zip (160) report an error and still
    // count as whole, so rows that lose this state false themselves.
    bool whole = true;    // every entry the end record announces was read where it says
  } cases[] = {
      {"basic.zip", 0, 5, nullptr},
      {"eoc_only.zip", 0, 0, nullptr},
      {"comment_max.zip", 0, 1, nullptr},
      {"comment_max_plus1.zip", 105, 0, u"This archive is not a valid Zip archive", false},
      {"trailing.zip", 159, 5, u"EOC comment length error"},
      {"comment_cut.zip", 0, 1, nullptr},
      {"sfx.zip", 0, 5, nullptr},
      {"prefixed.zip", 160, 5, u"Warning - Error in zip structure!", false},
      {"truncated_cd.zip", 31, 2, u"Error while reading a central header", false},
      {"cd_offset_wrong.zip", 160, 5, u"Warning - Error in zip structure!", false},
      {"count_fewer.zip", 160, 2, u"Warning - Error in zip structure!", false},
      {"count_here_more.zip", 160, 5, u"Warning - Error in zip structure!", false},
      {"cd_gap.zip", 160, 5, u"Warning - Error in zip structure!"},
      {"not_a_zip.zip", 105, 0, u"This archive is not a valid Zip archive", false},
      {"no_such_file.zip", 86, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TZipExtractor zx;
    Recorder rec(zx);
    zx.SetZipFileName(Fixture(c.file));
    EXPECT_EQ(zx.ErrCode(), c.errCode);
    EXPECT_EQ(zx.Count(), c.count);
    if (c.box) {
      // Fatal, because boxes[0] is read next; it also ends the loop, so the archives after a
      // failing one are not tried.
      ASSERT_EQ(rec.boxes.size(), 1u);
      EXPECT_EQ(rec.boxes[0].text, c.box);
      EXPECT_EQ(zx.ErrMessage(), c.box);
    } else {
      EXPECT_TRUE(rec.boxes.empty());
    }
    EXPECT_EQ(zx.State(), ZsIdle);
    // HasCurrent is asked first, so that Current is not used when there is no reader; that case
    // counts as not whole.
    EXPECT_EQ(zx.Body().HasCurrent() && zx.Body().Current().LoadedWhole(), c.whole);
  }
}

TEST(Directory, UnattendedShowsNoBoxButRecordsTheSameId) {
  TZipExtractor zx;
  Recorder rec(zx);
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("trailing.zip"));
  EXPECT_EQ(zx.ErrCode(), 159);
  EXPECT_EQ(zx.Count(), 5);
  EXPECT_TRUE(rec.boxes.empty());
  // With the box suppressed, the message event is what carries the id to the caller, and it has to
  // be the first one delivered.
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages[0].code, 159);
}

TEST(Directory, EndRecordValuesAndDataInFront) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("trailing.zip"));
  const auto size = std::filesystem::file_size(FixtureFile("trailing.zip"));
  // The fixture has 42 bytes after its end record, and FFile_Size must stop before them. The cast
  // keeps the subtraction signed, like the field it is compared with.
  EXPECT_EQ(zx.Body().Current().FFile_Size, static_cast<int64_t>(size) - 42);  // no trailing bytes

  // The same component takes one archive after another, so each assignment must replace the values
  // of the archive before it.
  zx.SetZipFileName(Fixture("sfx.zip"));
  EXPECT_EQ(zx.ErrCode(), 0);
  EXPECT_EQ(zx.Body().Current().FSig, ZfsDOS);
  // 2 + 256 * 8 = 2050 bytes stand in front of the first entry.
  EXPECT_EQ(zx.Body().Current().FSFXOfs, 2u + 256 * 8);  // the program's size

  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(zx.Body().Current().FSig, ZfsLocal);
  EXPECT_EQ(zx.Body().Current().FSFXOfs, 0u);

  zx.SetZipFileName(Fixture("comment_cut.zip"));
  EXPECT_EQ(zx.Body().Current().FZipComment, "012345");
}

TEST(Directory, Zip64TakesTheEntryCountFromItsRecord) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("zip64_many.zip"));
  EXPECT_EQ(zx.ErrCode(), 0);
  // More than the 65535 that the 16-bit count of the ordinary end record can hold; cut to 16 bits,
  // 66000 would read as 464.
  EXPECT_EQ(zx.Count(), 66000);
  const TZXZipReader& reader = zx.Body().Current();
  EXPECT_TRUE(reader.FZ64);
  EXPECT_EQ(reader.FTotalEntries, 66000);
  // Indexes start at 0, so 65999 is the last entry. Its name comes back with a backslash as the
  // separator.
  EXPECT_EQ(zx.DirEntry(65999).FileName(), u"n\\65999");
}

// A fuzzer's find: ZIP64 values near the 64-bit limit. A directory past the end of the
// archive is a structure error, found before any arithmetic with those values.
TEST(Directory, Zip64DirectoryPastTheEndIsAStructureError) {
  TZipExtractor zx;
  Recorder rec(zx);
  zx.SetZipFileName(Fixture("fuzz_zip64_far.zip"));
  EXPECT_EQ(zx.ErrCode(), 160);
  EXPECT_EQ(zx.Count(), 0);
  // At least one box is required here, not exactly one; only the first is compared.
  ASSERT_FALSE(rec.boxes.empty());
  EXPECT_EQ(rec.boxes[0].text, u"Warning - Error in zip structure!");
}

TEST(Directory, ACutCentralDirectoryKeepsTheRecordsBeforeIt) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("truncated_cd.zip"));
  EXPECT_EQ(zx.ErrCode(), 31);
  const TZXZipReader& reader = zx.Body().Current();
  // The reader keeps three records, the cut one included, while Count for the same archive is 2 in
  // the table above. The size is fatal because entries 1 and 2 are indexed below.
  ASSERT_EQ(reader.FEntries.size(), 3u);
  EXPECT_FALSE(reader.FEntries[1]->StatusBit(zsbIncomplete));
  EXPECT_TRUE(reader.FEntries[2]->StatusBit(zsbIncomplete));
  // The failed load leaves the reader without an archive name, yet the records already read can
  // still be looked up.
  EXPECT_TRUE(reader.FArchiveName.empty());
  EXPECT_EQ(zx.DirEntry(1).FileName(), u"two.txt");
  // The cut record holds fewer name bytes than its header states.
  EXPECT_EQ(reader.FEntries[2]->FileName().substr(0, 5), u"three");
  // Selecting by pattern works on the reader's own list, so the incomplete record is counted too:
  // 3, not 2.
  EXPECT_EQ(zx.Body().Current().Select(u"*", ZzsSet), 3);
}

TEST(Directory, AMissingArchiveShowsNothing) {
  TZipExtractor zx;
  Recorder rec(zx);
  zx.SetZipFileName(Fixture("missing.zip"));
  EXPECT_EQ(zx.ErrCode(), 86);
  EXPECT_EQ(zx.ErrMessage(), u"Input file does not exist");
  EXPECT_EQ(zx.Count(), 0);
  EXPECT_TRUE(rec.boxes.empty());
}

TEST(Directory, ShortAndEmptyFilesAreNoArchives) {
  TempDir dir;
  // An end record takes at least 22 bytes, so 21 is the longest file that is too short to hold
  // one, and 0 is the empty file.
  for (size_t size : {0, 21}) {
    SCOPED_TRACE(size);
    WriteBytes(dir.Path() / "short.zip", std::vector<uint8_t>(size, 'x'));
    TZipExtractor zx;
    zx.SetUnattended(true);
    zx.SetZipFileName(dir / u"short.zip");
    EXPECT_EQ(zx.ErrCode(), 105);
  }
}

TEST(Directory, ArchiveChangedBeforeReopenGives56) {
  TempDir dir;
  std::filesystem::copy_file(FixtureFile("basic.zip"), dir.Path() / "a.zip");
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(dir / u"a.zip");
  ASSERT_EQ(zx.ErrCode(), 0);
  // The reference is used for both reopenings, so no new file name may be set in between; that
  // would load the changed archive afresh.
  TZXZipReader& reader = zx.Body().Current();
  EXPECT_EQ(reader.File_Reopen(ZX_ReadMode), 0);  // unchanged: reopens
  // Closed before the file is rewritten, so that the next File_Reopen has to open it again and
  // meets the changed file.
  reader.File_Close();

  // One zero byte more is enough: the entries are untouched, but the file is no longer the one
  // that was loaded.
  auto bytes = ReadBytes(dir.Path() / "a.zip");
  bytes.push_back(0);
  WriteBytes(dir.Path() / "a.zip", bytes);
  const int r = reader.File_Reopen(ZX_ReadMode);
  // The result holds more than the id, so MsgIdOf takes the id out, while ErrMsg gets the whole
  // value to build the text.
  EXPECT_EQ(MsgIdOf(r), 56);
  EXPECT_EQ(zx.Body().ErrMsg(r), u"File changed: '" + zx.ZipFileName() + u"'");
  // A refused reopen must not leave the file open.
  EXPECT_FALSE(reader.IsOpen());
}

#ifdef _WIN32  // share modes are a Windows matter
TEST(Directory, AFileLockedForWritingGives59) {
  TempDir dir;
  std::filesystem::copy_file(FixtureFile("basic.zip"), dir.Path() / "locked.zip");
  // Opened with no sharing and held until the test ends, so the component's own attempt to open
  // the file is refused by Windows.
  auto lock = port::File::Open(dir / u"locked.zip", port::Access::ReadWrite, port::Share::None,
                               port::Disposition::OpenExisting);
  // Without the lock the archive would load normally and the checks below would say nothing about
  // locked files.
  ASSERT_TRUE(lock.IsOpen());
  TZipExtractor zx;
  Recorder rec(zx);
  zx.SetZipFileName(dir / u"locked.zip");
  EXPECT_EQ(zx.ErrCode(), 59);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text, u"Zip file could not be opened: '" + zx.ZipFileName() + u"'");
}
#endif

TEST(Directory, ArchiveFromAStreamInMemory) {
  // Declared before zx, which receives only its address: locals are destroyed in reverse order, so
  // the stream outlives the component.
  TZXMemoryStream stream(ReadBytes(FixtureFile("basic.zip")));
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetExtStream(&stream);
  EXPECT_EQ(zx.ErrCode(), 0);
  // There is no path to report, so a fixed placeholder stands in for the file name.
  EXPECT_EQ(zx.ZipFileName(), u"<ExtStream>");
  EXPECT_EQ(zx.Count(), 5);
}

}  // namespace
}  // namespace zorn::zip::test
