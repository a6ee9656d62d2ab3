// The parts of an update that need no server: the fetched directory read and rewritten, the
// plan against an installed folder, and the local archive that the extractor unpacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdateTestUtil.h"
#include "base/Error.h"
#include "base/utf.h"
#include "update/ArchiveListing.h"
#include "update/CentralDirectory.h"
#include "update/LocalArchive.h"
#include "update/RangeFetch.h"
#include "update/UpdatePlan.h"

namespace zorn::update::test {
namespace {

// An archive as an update sees it: its map, and its directory's bytes read as fetched.
struct Fetched {
  std::string bytes;  // the whole archive, for the tests' own ranges
  ArchiveMap map;
  std::string directoryBytes;
  CentralDirectory directory;
  ArchiveListing listing;
};

Fetched FetchedOf(const fs::path& archive) {
  Fetched f;
  f.bytes = zorn::test::ReadBytes(archive);
  f.map = MapOf(archive);
  f.directoryBytes = f.bytes.substr(static_cast<size_t>(f.map.directory.start));
  CentralDirectoryResult read = ReadCentralDirectory(f.directoryBytes, f.map.directory.start);
  if (!read.directory) throw Error(read.problem);
  f.directory = *read.directory;
  DirectoryOnlyStream stream(f.map.archiveSize, f.directoryBytes);
  f.listing = ListArchive(stream);
  return f;
}

size_t IndexOf(const ArchiveMap& map, const std::string& name) {
  for (size_t i = 0; i < map.entries.size(); ++i)
    if (map.entries[i].storedName == name) return i;
  throw Error(u"no entry " + U16(name));
}

TEST(CentralDirectory, ReadAsTheMapDescribesIt) {
  const Fetched f = FetchedOf(UpdateFixture("v1.zip"));
  ASSERT_EQ(f.directory.records.size(), f.map.entries.size());
  ASSERT_EQ(f.listing.entries.size(), f.map.entries.size());
  for (size_t i = 0; i < f.map.entries.size(); ++i) {
    EXPECT_EQ(f.directory.records[i].storedName, f.map.entries[i].storedName);
    EXPECT_EQ(f.directory.records[i].localOffset, f.map.entries[i].record.start);
    EXPECT_EQ(f.listing.entries[i].localOffset, static_cast<uint64_t>(f.map.entries[i].record.start));
  }
  EXPECT_EQ(f.listing.directoryStart, f.map.directory.start);
  // The directory alone gives the names the whole archive gives (the Hangul name too, however
  // the reader decodes a name zip stored in UTF-8 without saying so).
  zip::TZXMemoryStream whole(std::vector<uint8_t>(f.bytes.begin(), f.bytes.end()));
  const ArchiveListing listing = ListArchive(whole);
  ASSERT_EQ(listing.entries.size(), f.listing.entries.size());
  for (size_t i = 0; i < listing.entries.size(); ++i)
    EXPECT_EQ(f.listing.entries[i].name, listing.entries[i].name);
}

TEST(CentralDirectory, RefusesWhatTheRewriteCannotTake) {
  const Fetched f = FetchedOf(UpdateFixture("v1.zip"));
  const std::string& good = f.directoryBytes;
  const size_t end = f.directory.endAt;
  auto with = [&good](size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int64_t start;
    const char16_t* problem;
  } cases[] = {
      {"a byte after the end record", good + "x", f.map.directory.start, u"bytes follow"},
      {"another count", with(end + 10, static_cast<char>(good[end + 10] + 1)),
       f.map.directory.start, u"does not describe"},
      {"another place", good, f.map.directory.start + 1, u"does not describe"},
      {"a record cut short", good.substr(0, 40), f.map.directory.start, u"cut short"},
      {"no end record", good.substr(0, end), f.map.directory.start, u"no end record"},
      {"a second part", with(end + 4, 1), f.map.directory.start, u"several parts"},
      {"a ZIP64 offset", with(42, '\xFF').replace(43, 3, "\xFF\xFF\xFF"), f.map.directory.start,
       u"ZIP64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CentralDirectoryResult read = ReadCentralDirectory(c.bytes, c.start);
    EXPECT_FALSE(read.directory);
    EXPECT_NE(read.problem.find(c.problem), std::u16string::npos) << Utf16ToUtf8(read.problem);
  }

  // An archive with ZIP64 end records is refused as such.
  const std::string zip64 = zorn::test::ReadBytes(fs::path(ZORN_ZIP_FIXTURE_DIR) / "zip64.zip");
  zip::TZXMemoryStream stream(std::vector<uint8_t>(zip64.begin(), zip64.end()));
  const int64_t start = ListArchive(stream).directoryStart;
  const CentralDirectoryResult read =
      ReadCentralDirectory(std::string_view(zip64).substr(static_cast<size_t>(start)), start);
  EXPECT_FALSE(read.directory);
  EXPECT_NE(read.problem.find(u"ZIP64"), std::u16string::npos) << Utf16ToUtf8(read.problem);
}

TEST(UpdatePlan, NamesTheExtractorKeeps) {
  for (const char16_t* name : {u"a.txt", u"Lib/core1.dat", u"한글/설명.txt", u"Forms/", u"a b/c.d"})
    EXPECT_TRUE(UnpacksUnderOwnName(name)) << Utf16ToUtf8(name);
  for (const char16_t* name : {u"", u"/abs.txt", u"../up.txt", u"a/./b", u"a//b", u"CON.txt",
                               u"dot.", u"blank ", u"c:x", u"wild*.txt", u"a\tb"})
    EXPECT_FALSE(UnpacksUnderOwnName(name)) << Utf16ToUtf8(name);
}

// After a first installation of v1, the entries of one.zip that differ from the installed
// files: the one changed in the new version, and whatever the user changed or removed.
TEST(UpdatePlan, ChangedAreTheEntriesWhoseFilesDiffer) {
  const Fetched one = FetchedOf(UpdateFixture("one.zip"));
  struct Case {
    const char* what;
    void (*change)(const fs::path& installed);
    std::vector<std::string> changed;
  } cases[] = {
      {"nothing by the user", [](const fs::path&) {}, {"Reports/r05.txt"}},
      {"a file edited, same size",
       [](const fs::path& dir) {
         std::string data = zorn::test::ReadBytes(dir / "Data" / "d03.txt");
         data[100] ^= 1;
         zorn::test::WriteBytes(dir / "Data" / "d03.txt", data);
       },
       {"Reports/r05.txt", "Data/d03.txt"}},
      {"a file grown",
       [](const fs::path& dir) {
         zorn::test::WriteBytes(dir / "old.txt", zorn::test::ReadBytes(dir / "old.txt") + "!");
       },
       {"Reports/r05.txt", "old.txt"}},
      {"a file removed", [](const fs::path& dir) { fs::remove(dir / "Lib" / "core2.dat"); },
       {"Reports/r05.txt", "Lib/core2.dat"}},
      {"the empty folder removed", [](const fs::path& dir) { fs::remove(dir / "Empty"); },
       {"Empty/", "Reports/r05.txt"}},
      {"a folder where a file was",
       [](const fs::path& dir) {
         fs::remove(dir / "Data" / "d01.txt");
         fs::create_directory(dir / "Data" / "d01.txt");
       },
       {"Reports/r05.txt", "Data/d01.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zorn::test::TempFolder installed;
    ASSERT_TRUE(UnpackInto(UpdateFixture("v1.zip"), installed.Path()));
    c.change(installed.Path());
    const UpdatePlan plan = PlanUpdate(one.map, one.listing, installed.Path().u16string());
    std::vector<std::string> changed;
    int64_t bytes = 0;
    for (size_t index : plan.changed) {
      changed.push_back(one.map.entries[index].storedName);
      bytes += one.map.entries[index].record.Length();
    }
    std::vector<std::string> expected = c.changed;
    std::sort(changed.begin(), changed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(plan.changedBytes, bytes);
    // Every other file is identical, named as the unpack names what it writes.
    size_t files = 0;
    for (const MapEntry& e : one.map.entries) files += e.IsFolder() ? 0 : 1;
    const size_t changed_files = std::count_if(expected.begin(), expected.end(),
                                               [](const std::string& n) { return n.back() != '/'; });
    EXPECT_EQ(plan.identicalFiles.size(), files - changed_files);
    const std::u16string r01 = UnpackedPath(installed.Path().u16string(), u"Reports/r01.txt");
    EXPECT_NE(std::find_if(plan.identicalFiles.begin(), plan.identicalFiles.end(),
                           [&](const IdenticalFile& f) { return f.path == r01; }),
              plan.identicalFiles.end());
  }
}

// Once the changed records hold more than the limit, the comparing stops: the update will not
// take place, and the rest of the files need not be read.
TEST(UpdatePlan, StopsComparingPastTheLimit) {
  const Fetched every = FetchedOf(UpdateFixture("every.zip"));
  zorn::test::TempFolder installed;
  ASSERT_TRUE(UnpackInto(UpdateFixture("v1.zip"), installed.Path()));
  const int64_t limit = every.map.archiveSize / 2;
  const UpdatePlan plan = PlanUpdate(every.map, every.listing, installed.Path().u16string(), limit);
  EXPECT_FALSE(plan.complete);
  EXPECT_GT(plan.changedBytes, limit);
  EXPECT_LE(plan.changedBytes - every.map.entries[plan.changed.back()].record.Length(), limit);
  EXPECT_LT(plan.changed.size(), every.map.entries.size());
  EXPECT_TRUE(PlanUpdate(every.map, every.listing, installed.Path().u16string()).complete);
}

// A folder for the local archive and the ranges it is made of.
class LocalArchiveTest : public ::testing::Test {
 protected:
  // The whole archive before its directory as one fetched range.
  std::vector<HeldRange> WholeRange(const Fetched& f, const std::string& bytes) {
    const fs::path file = temp.Path() / "range.part";
    zorn::test::WriteBytes(file, bytes.substr(0, static_cast<size_t>(f.map.directory.start)));
    return {{{0, f.map.directory.start}, file.u16string()}};
  }
  zorn::test::TempFolder temp;
};

// The local archive of some entries unpacks to exactly those entries, as the archive would.
TEST_F(LocalArchiveTest, UnpacksToTheChangedEntriesOnly) {
  const Fetched f = FetchedOf(UpdateFixture("one.zip"));
  const std::vector<size_t> changed = {IndexOf(f.map, "Empty/"), IndexOf(f.map, "Reports/r05.txt"),
                                       IndexOf(f.map, "old.txt")};
  const fs::path local = temp.Path() / "zorn_Test10.Zip.changed";
  WriteLocalArchive(local.u16string(), f.map, changed, WholeRange(f, f.bytes), f.directoryBytes,
                    f.directory);
  const fs::path out = temp.Path() / "out";
  ASSERT_TRUE(UnpackInto(local, out));
  zorn::test::TempFolder whole;
  ASSERT_TRUE(UnpackInto(UpdateFixture("one.zip"), whole.Path()));
  const auto all = FilesUnder(whole.Path());
  const std::map<std::string, std::string> expected = {
      {"Empty/", ""},
      {"Reports/", ""},
      {"Reports/r05.txt", all.at("Reports/r05.txt")},
      {"old.txt", all.at("old.txt")}};
  EXPECT_EQ(FilesUnder(out), expected);
}

TEST_F(LocalArchiveTest, ARecordThatFailsItsCheckIsRefused) {
  const Fetched f = FetchedOf(UpdateFixture("one.zip"));
  const size_t index = IndexOf(f.map, "Reports/r05.txt");
  std::string damaged = f.bytes;
  damaged[static_cast<size_t>(f.map.entries[index].record.start + 200)] ^= 1;
  const fs::path local = temp.Path() / "zorn_Test10.Zip.changed";
  try {
    WriteLocalArchive(local.u16string(), f.map, {index}, WholeRange(f, damaged), f.directoryBytes,
                      f.directory);
    ADD_FAILURE() << "written";
  } catch (const UpdateFallback& e) {
    EXPECT_NE(e.Message().find(u"Reports/r05.txt fails its check"), std::u16string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(local));
  EXPECT_FALSE(fs::exists(local.string() + ".new"));
}

// No entry changed: an archive without entries, which unpacks to nothing and succeeds.
TEST_F(LocalArchiveTest, NothingChangedIsAnEmptyArchive) {
  const Fetched f = FetchedOf(UpdateFixture("one.zip"));
  const fs::path local = temp.Path() / "zorn_Test10.Zip.changed";
  WriteLocalArchive(local.u16string(), f.map, {}, {}, f.directoryBytes, f.directory);
  const fs::path out = temp.Path() / "out";
  EXPECT_TRUE(UnpackInto(local, out));
  EXPECT_TRUE(FilesUnder(out).empty());
}

TEST(RangeJoining, RangesCloserThanTheGapAreOne) {
  struct Case {
    std::vector<ByteRange> in;
    std::vector<ByteRange> out;
  } cases[] = {
      {{}, {}},
      {{{10, 20}}, {{10, 20}}},
      {{{30, 40}, {10, 20}}, {{10, 20}, {30, 40}}},     // sorted; 10 bytes apart is not closer
      {{{10, 20}, {29, 40}}, {{10, 40}}},               // 9 bytes apart
      {{{10, 20}, {20, 25}, {100, 110}}, {{10, 25}, {100, 110}}},  // adjacent
  };
  for (const auto& c : cases) EXPECT_EQ(JoinedRanges(c.in, 10), c.out);
}

}  // namespace
}  // namespace zorn::update::test
