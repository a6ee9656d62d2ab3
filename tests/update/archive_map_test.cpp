// The archive map's text form: one canonical form written and read back, anything else refused
// with the line it is on; and the maps the maker writes for real archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "UpdateTestUtil.h"
#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "update/ArchiveListing.h"
#include "update/ArchiveMap.h"

namespace zorn::update::test {
namespace {

release::Digest DigestOf(std::string_view text) { return release::Sha256Of(text); }

ArchiveMap SmallMap() {
  ArchiveMap map;
  map.archiveSize = 500;
  map.archiveDigest = DigestOf("archive");
  map.directory = {300, 500};
  map.directoryDigest = DigestOf("directory");
  map.entries.push_back({"Lib/", {0, 40}, DigestOf("a"), 0, DigestOf(""), });
  map.entries.push_back({"Lib/설명 파일%.txt", {100, 300}, DigestOf("b"), 7000, DigestOf("c")});
  map.entries.push_back({std::string("\xBC\xB3\xC4\xA1.txt"), {40, 100}, DigestOf("d"), 12,
                         DigestOf("e")});
  return map;
}

TEST(ArchiveMap, WrittenAndReadBack) {
  const ArchiveMap map = SmallMap();
  const std::string text = FormatArchiveMap(map);
  const ArchiveMapResult read = ParseArchiveMap(text);
  ASSERT_TRUE(read.map) << Utf16ToUtf8(read.error);
  EXPECT_EQ(*read.map, map);
  EXPECT_NE(text.find(" Lib/설명%20파일%25.txt\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" %BC%B3%C4%A1.txt\n"), std::string::npos) << text;  // not UTF-8
  EXPECT_TRUE(read.map->entries[0].IsFolder());
  EXPECT_FALSE(read.map->entries[1].IsFolder());
}

// The map of an archive of 1 MB whose directory starts at 900000, no entries yet.
ArchiveMap MegabyteArchiveMap() {
  ArchiveMap map;
  map.archiveSize = 1'000'000;
  map.archiveDigest = DigestOf("archive");
  map.directory = {900'000, 1'000'000};
  map.directoryDigest = DigestOf("directory");
  return map;
}

// A map of many entries: its file is the compact form, every field kept, about half the
// text; a small map's file is its text. The compact form's damage is refused with a reason.
TEST(ArchiveMap, LargeMapsAreCompactFiles) {
  ArchiveMap large = MegabyteArchiveMap();
  for (int i = 0; i < 700; ++i) {
    const std::string n = std::to_string(i);
    large.entries.push_back({"Reports/REP" + n + ".dat", {i * 1000, i * 1000 + 900},
                             DigestOf("record " + n), 2000 + i, DigestOf("content " + n)});
  }
  const std::string text = FormatArchiveMap(large);
  ASSERT_GT(text.size(), kCompactAbove);
  const std::string file = EncodeArchiveMap(large);
  EXPECT_TRUE(file.starts_with("zorn-zipmap-z 1\n"));
  EXPECT_LE(file.size(), text.size() * 55 / 100);  // the hex digits deflate to about half
  for (const std::string& form : {file, text}) {
    const ArchiveMapResult read = ReadArchiveMap(form);
    ASSERT_TRUE(read.map) << Utf16ToUtf8(read.error);
    EXPECT_EQ(*read.map, large);
  }
  EXPECT_EQ(EncodeArchiveMap(SmallMap()), FormatArchiveMap(SmallMap()));

  std::string flipped = file;
  flipped[file.size() / 2] ^= 0x20;
  ArchiveMap overlapping = large;
  overlapping.entries[0].record.end = 1500;  // into the next record: the writer does not check
  const std::string compact_of_bad_text = EncodeArchiveMap(overlapping);
  const struct {
    const char* what;
    std::string file;
    const char16_t* reason;
  } refused[] = {
      {"a changed byte", flipped, u""},
      {"cut short", file.substr(0, file.size() - 10), u"damaged or cut short"},
      {"bytes after the stream", file + "x", u"damaged or cut short"},
      {"no stream", "zorn-zipmap-z 1\n", u"damaged or cut short"},
      {"a text the reader refuses", compact_of_bad_text, u"overlap"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const ArchiveMapResult read = ReadArchiveMap(c.file);
    EXPECT_FALSE(read.map);
    EXPECT_FALSE(read.error.empty());
    EXPECT_NE(read.error.find(c.reason), std::u16string::npos) << Utf16ToUtf8(read.error);
  }
}

// A compact map that inflates past the largest map taken is refused before it is all read.
TEST(ArchiveMap, ACompactMapIsInflatedOnlyUpToTheLargestTaken) {
  ArchiveMap huge = MegabyteArchiveMap();
  // One entry whose name alone is longer than the largest text: it deflates to little.
  huge.entries.push_back({std::string(kMaxMapText, 'a'), {0, 10}, DigestOf("r"), 1, DigestOf("c")});
  const std::string file = EncodeArchiveMap(huge);
  ASSERT_TRUE(file.starts_with("zorn-zipmap-z 1\n"));
  ASSERT_LT(file.size(), 100'000u);
  const ArchiveMapResult read = ReadArchiveMap(file);
  EXPECT_FALSE(read.map);
  EXPECT_NE(read.error.find(u"more than the largest map"), std::u16string::npos)
      << Utf16ToUtf8(read.error);
}

TEST(ArchiveMap, StoredNamesHaveOneForm) {
  struct Case {
    std::string raw;
    std::string text;
  } cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"with space", "with%20space"},
      {"100%", "100%25"},
      {std::string("tab\tnul\0", 8), "tab%09nul%00"},
      {"\x7F", "%7F"},
      {"한글.txt", "한글.txt"},
      {"\xED\xA0\x80", "%ED%A0%80"},      // a surrogate's form is no UTF-8
      {"\xC0\xAF", "%C0%AF"},             // overlong
      {"\xE2\x82", "%E2%82"},             // cut short
      {"\xF4\x90\x80\x80", "%F4%90%80%80"},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the BMP
      {"\xBC\xB3\xC4\xA1.txt", "%BC%B3%C4%A1.txt"},  // code page 949: no UTF-8 as a whole
      {"한\xFF", "%ED%95%9C%FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeStoredName(c.raw), c.text);
    EXPECT_EQ(UnescapeStoredName(c.text), c.raw);
  }
  // Other spellings of the same bytes are refused.
  for (const char* text : {"%41", "100%", "%2", "%e2%82", "a b", "%ZZ", "%ED%95%9C", "\xFF"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UnescapeStoredName(text), std::nullopt);
  }
}

TEST(ArchiveMap, RefusesWhatIsNotTheCanonicalForm) {
  const std::string good = FormatArchiveMap(SmallMap());
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string d = Utf16ToUtf8(release::DigestText(DigestOf("b")));
  std::string upper = d;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
  const std::string empty = Utf16ToUtf8(release::DigestText(DigestOf("")));
  struct Case {
    const char* what;
    std::string text;
    const char* line;  // the line the error names
  } cases[] = {
      {"nothing", "", "line 1"},
      {"another version", replaced("zorn-zipmap 1", "zorn-zipmap 2"), "line 1"},
      {"no last line end", good.substr(0, good.size() - 1), "line 6"},
      {"CR LF", replaced("\narchive", "\r\narchive"), "line 1"},
      {"upper-case digest", replaced(d, upper), "line 5"},
      {"short digest", replaced(d, d.substr(1)), "line 5"},
      {"leading zero", replaced("directory 300", "directory 0300"), "line 3"},
      {"two blanks", replaced("archive 500", "archive  500"), "line 2"},
      {"trailing blank", replaced(".txt\n", ".txt \n"), "line 5"},
      {"unknown record", replaced("entry 40 100", "entri 40 100"), "line 6"},
      {"number too long", replaced("archive 500", "archive 1000000000000000000"), "line 2"},
      {"archive too small", replaced("archive 500", "archive 21"), "line 2"},
      {"directory short of the end", replaced("directory 300 500", "directory 300 499"), "line 3"},
      {"directory below 22 bytes", replaced("directory 300 500", "directory 480 500"), "line 3"},
      {"empty range", replaced("entry 40 100", "entry 40 40"), "line 6"},
      {"entry in the directory", replaced("entry 100 300", "entry 100 301"), "line 5"},
      {"too short for its name", replaced("entry 0 40", "entry 0 33"), "line 4"},
      {"folder with content", replaced(" 0 " + empty + " Lib/\n", " 5 " + empty + " Lib/\n"),
       "line 4"},
      {"name not canonical", replaced("%BC%B3", "%bc%B3"), "line 6"},
      {"no name", replaced(" %BC%B3%C4%A1.txt", " "), "line 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveMapResult read = ParseArchiveMap(c.text);
    EXPECT_FALSE(read.map);
    EXPECT_NE(read.error.find(U16(c.line)), std::u16string::npos) << Utf16ToUtf8(read.error);
  }
  // Records that share bytes cannot both be whole.
  const ArchiveMapResult overlap = ParseArchiveMap(replaced("entry 40 100", "entry 30 100"));
  EXPECT_FALSE(overlap.map);
  EXPECT_NE(overlap.error.find(u"overlap"), std::u16string::npos) << Utf16ToUtf8(overlap.error);
}

// The maps of archives made by Info-ZIP zip and by writers with data descriptors: the records
// cover everything before the directory, each record's digest is its bytes', each content's
// is the unpacked file's.
TEST(ArchiveMapMaker, MapsWholeArchives) {
  for (const fs::path& archive :
       {UpdateFixture("v1.zip"),
        fs::path(ZORN_ZIP_FIXTURE_DIR) / "dd.zip", fs::path(ZORN_ZIP_FIXTURE_DIR) / "kr_cp949.zip",
        fs::path(ZORN_ZIP_FIXTURE_DIR) / "basic.zip"}) {
    SCOPED_TRACE(archive.string());
    const std::string bytes = zorn::test::ReadBytes(archive);
    const ArchiveMap map = MapOf(archive);
    EXPECT_EQ(map.archiveSize, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(map.archiveDigest, release::Sha256Of(bytes));
    EXPECT_EQ(map.directoryDigest, release::Sha256Of(std::string_view(bytes).substr(map.directory.start)));
    std::vector<ByteRange> records;
    for (const MapEntry& e : map.entries) {
      records.push_back(e.record);
      EXPECT_EQ(e.recordDigest,
                release::Sha256Of(std::string_view(bytes).substr(e.record.start, e.record.Length())));
    }
    std::sort(records.begin(), records.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    int64_t next = 0;
    for (const ByteRange& r : records) {
      EXPECT_EQ(r.start, next);
      next = r.end;
    }
    EXPECT_EQ(next, map.directory.start);
  }

  zorn::test::TempFolder temp;
  ASSERT_TRUE(UnpackInto(UpdateFixture("v1.zip"), temp.Path()));
  const ArchiveMap map = MapOf(UpdateFixture("v1.zip"));
  const std::string bytes = zorn::test::ReadBytes(UpdateFixture("v1.zip"));
  zip::TZXMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const ArchiveListing listing = ListArchive(stream);  // the names the unpack wrote
  ASSERT_EQ(map.entries.size(), 43u);
  ASSERT_EQ(listing.entries.size(), 43u);
  for (size_t i = 0; i < map.entries.size(); ++i) {
    const MapEntry& e = map.entries[i];
    SCOPED_TRACE(e.storedName);
    std::u16string name = listing.entries[i].name;
    std::replace(name.begin(), name.end(), u'\\', u'/');
    const fs::path file = temp.Path() / fs::path(name);
    if (e.IsFolder()) {
      EXPECT_TRUE(fs::is_directory(file));
      continue;
    }
    const std::string content = zorn::test::ReadBytes(file);
    EXPECT_EQ(e.size, static_cast<int64_t>(content.size()));
    EXPECT_EQ(e.contentDigest, release::Sha256Of(content));
  }
}

TEST(ArchiveMapMaker, RefusesWhatTheUpdateCannotTake) {
  struct Case {
    const char* archive;
    const char16_t* reason;
  } cases[] = {
      {"zip64.zip", u"ZIP64"},
      {"encrypted.zip", u"encrypted"},
      {"crc_flip.zip", u"CRC-32"},
      {"bad_deflate.zip", u"inflate"},
      {"truncated_cd.zip", u"cannot be read"},
      {"not_a_zip.zip", u"cannot be read"},
      {"stream_dd.zip", u"cannot be read"},  // streamed: ZIP64 records the reader warns about
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    try {
      (void)MapOf(fs::path(ZORN_ZIP_FIXTURE_DIR) / c.archive);
      ADD_FAILURE() << "mapped";
    } catch (const Error& e) {
      EXPECT_NE(e.Message().find(c.reason), std::u16string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zorn::update::test
