// Entry names: encodings found and decoded, folder entries, duplicates, the hash table,
// searching and selecting by pattern, NTFS times.
#include <gtest/gtest.h>

#include "ZipTestUtil.h"
#include "zip/ZXWild.h"

namespace zorn::zip::test {
namespace {

// Reads the list as a user of the component sees it, so folder entries are missing unless
// SetUseDirOnlyEntries is on.
std::vector<std::u16string> Names(TZipExtractor& zx) {
  std::vector<std::u16string> names;
  for (int i = 0; i < zx.Count(); ++i) names.push_back(zx.DirEntry(i).FileName());
  return names;
}

// Follows the selection inside the reader instead of the visible list, so folder entries appear
// here even when they are hidden there.
std::vector<std::u16string> SelectedNames(TZipExtractor& zx) {
  std::vector<std::u16string> names;
  for (auto* e = zx.Body().Current().FirstSelected(); e; e = zx.Body().Current().NextSelected(e)) {
    names.push_back(e->FileName());
  }
  return names;
}

TEST(Names, EncodingsAreFoundAndDecoded) {
  struct Case {
    const char* file;
    const char16_t* name;
    TZXEncodingOpts encoding;
  } cases[] = {
      {"kr_cp949.zip", u"설치.txt", ZeoNone},            // Unix host, code page 949 bytes
      {"kr_utf8.zip", u"설치.txt", ZeoUTF8},             // UTF-8 flag
      {"kr_badutf8.zip", u"설치.txt", ZeoUTF8},          // flag, but the bytes are 949
      {"kr_upath.zip", u"유니코드.txt", ZeoUPath},       // Unicode path field that matches
      {"kr_upath_stale.zip", u"old_name.txt", ZeoNone},  // stale field is ignored
      {"kr_dos.zip", u"설치.txt", ZeoOEM},               // MS-DOS host: OEM code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TZipExtractor zx;
    zx.SetUnattended(true);
    zx.SetZipFileName(Fixture(c.file));
    ASSERT_EQ(zx.ErrCode(), 0);
    ASSERT_EQ(zx.Count(), 1);
    EXPECT_EQ(zx.DirEntry(0).FileName(), c.name);
    // Encoded tells which rule applied, not whether it worked: kr_badutf8.zip reports ZeoUTF8
    // because of its flag, although its name had to be decoded with the code page. A Unicode path
    // field counts only while it matches the name in the header; otherwise the header's name is
    // used.
    EXPECT_EQ(zx.DirEntry(0).Encoded(), c.encoding);
  }
}

// A change of the settings decodes the stored name bytes again without loading the archive anew.
// Going back to the ANSI page gives the Korean name where that page is 949.
TEST(Names, EncodingSettingsRebuildTheNames) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("kr_cp949.zip"));
  // A copy, kept to the end of the test to see what an entry answers once its archive has been
  // replaced.
  const TZXExtEntry before = zx.DirEntry(0);
  zx.SetEncoding_CP(1252);
  // The two syllables are two bytes each in code page 949; code page 1252 reads every byte as a
  // character of its own, which makes four.
  EXPECT_EQ(zx.DirEntry(0).FileName(), u"\u00bc\u00b3\u00c4\u00a1.txt");
  zx.SetEncoding_CP(999999);  // unknown: the system's ANSI page again
  EXPECT_EQ(zx.Encoding_CP(), 0u);
  EXPECT_EQ(zx.DirEntry(0).FileName(), u"설치.txt");
  zx.SetEncoding(ZeoUTF8);  // not UTF-8: falls back to ANSI
  EXPECT_EQ(zx.DirEntry(0).FileName(), u"설치.txt");
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(before.FileName(), u"");  // an entry of the previous archive answers nothing
}

TEST(Names, FolderEntriesAreHiddenUnlessAskedFor) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  std::vector<int> announced;
  // Called once for each visible entry with its index in that list; folder entries are not
  // announced and use up no number.
  zx.OnNewName = [&](TZipExtractor&, int seq) { announced.push_back(seq); };
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_EQ(Names(zx), (std::vector<std::u16string>{u"a.txt", u"readme", u"dir\\b.txt",
                                                    u"dir\\sub\\d.TXT", u"dir\\sub\\c.dat"}));
  EXPECT_EQ(announced, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(zx.Body().FDirOnlyCount, 3);
  zx.SetUseDirOnlyEntries(true);
  // Five files and three folder entries.
  EXPECT_EQ(zx.Count(), 8);
  // Showing the folders shifts the indexes: 2 was dir\b.txt before and is now dir\. Indexes must
  // not be kept across this setting.
  EXPECT_EQ(zx.DirEntry(2).FileName(), u"dir\\");
  EXPECT_TRUE(zx.DirEntry(2).IsDirOnly());
}

// A bad index gives an entry that is not valid, together with a message of code 0. The error of
// the last operation is left alone, so a wrong lookup cannot hide it.
TEST(Names, AnIndexOutsideTheListIsReportedNotRecorded) {
  TZipExtractor zx;
  Recorder rec(zx);
  zx.SetZipFileName(Fixture("basic.zip"));
  EXPECT_FALSE(zx.DirEntry(5).Valid());
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages.back().code, 0);
  EXPECT_EQ(rec.messages.back().text, u"Index (5) outside range 0..4");
  EXPECT_EQ(zx.ErrCode(), 0);
}

TEST(Names, DuplicatesAreListedAndFoundInListOrder) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("dups.zip"));
  EXPECT_EQ(Names(zx), (std::vector<std::u16string>{u"same.txt", u"other.txt", u"SAME.TXT"}));
  TZXZipReader& dir = zx.Body().Current();
  TZXEntryReader* first = dir.FindName(u"Same.Txt", nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FExtIndex, 0);
  // Passing the previous match continues the search behind it, so repeated calls go through the
  // duplicates in list order.
  TZXEntryReader* second = dir.FindName(u"same.txt", first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->FExtIndex, 2);
  EXPECT_EQ(dir.HTFirstDup(first), second);
  // Although two entries have this name, the plain name selects one; SAME.TXT stays unselected.
  EXPECT_EQ(dir.Select(u"same.txt", ZzsSet), 1);  // a plain name: the first match only
  EXPECT_EQ(SelectedNames(zx), (std::vector<std::u16string>{u"same.txt"}));
}

TEST(Names, HashAndEqualityIgnoreCaseAndSeparator) {
  // Names that count as equal need equal hashes, or a lookup in the table would miss them.
  EXPECT_EQ(HashName(u"dir\\File.txt"), HashName(u"DIR\\FILE.TXT"));
  EXPECT_TRUE(SameName(u"dir/file.txt", u"DIR\\FILE.TXT"));
  EXPECT_FALSE(SameName(u"dir\\file.txt", u"dir\\file.txt "));
  EXPECT_FALSE(SameName(u"설치", u"설지"));
  // The hash has to stay within 28 bits, even for a long name of the highest character values.
  EXPECT_LT(HashName(std::u16string(300, u'\uffff')), 0x10000000u);
}

// A star also crosses folder separators, so *.txt finds files at any depth, while ? stands for
// exactly one character. Both separators are equal, | joins alternatives, and a lone * takes in
// the folder entries as well.
TEST(Names, PatternsSelect) {
  struct Case {
    const char16_t* pattern;
    std::vector<std::u16string> selected;
  } cases[] = {
      {u"*.txt", {u"a.txt", u"dir\\b.txt", u"dir\\sub\\d.TXT"}},
      {u"dir\\*", {u"dir\\b.txt", u"dir\\sub\\d.TXT", u"dir\\sub\\c.dat"}},
      {u"dir/sub/*", {u"dir\\sub\\d.TXT", u"dir\\sub\\c.dat"}},
      {u"?.txt", {u"a.txt"}},
      {u"readme|*.DAT", {u"readme", u"dir\\sub\\c.dat"}},
      {u"A.TXT", {u"a.txt"}},
      {u"*",
       {u"a.txt", u"readme", u"dir\\", u"dir\\b.txt", u"dir\\sub\\", u"dir\\sub\\d.TXT",
        u"dir\\sub\\c.dat", u"empty\\"}},
      {u"nothing", {}},
  };
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("basic.zip"));
  TZXZipReader& dir = zx.Body().Current();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
    // Select adds to what is already selected, so each case has to start from nothing.
    dir.ClearSelection();
    EXPECT_EQ(dir.Select(c.pattern, ZzsSet), static_cast<int>(c.selected.size()));
    EXPECT_EQ(SelectedNames(zx), c.selected);
    EXPECT_EQ(dir.FSelCount, static_cast<int>(c.selected.size()));
  }
  // The last case left the selection empty. Three entries are set here; toggling a.txt takes one
  // away again, leaving two.
  EXPECT_EQ(dir.Select(u"*.txt", ZzsSet), 3);
  EXPECT_EQ(dir.Select(u"a.txt", ZzsToggle), 0);  // counts the entries that end selected
  EXPECT_EQ(dir.FSelCount, 2);
}

TEST(Names, SelectFilesReportsPatternsThatSelectNothing) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  std::vector<std::pair<std::u16string, TZXSkipTypes>> skipped;
  zx.OnSkipped = [&](TZipExtractor&, const std::u16string& item, TZXSkipTypes t, int& err) {
    skipped.push_back({item, t});
    EXPECT_EQ(MsgIdOf(err), 89);
  };
  zx.SetZipFileName(Fixture("basic.zip"));
  TZXZipReader& dir = zx.Body().Current();
  // *.txt finds three entries and the exclusion removes dir\sub\d.TXT, which leaves two. The
  // pattern zzz is reported through OnSkipped but does not spoil the rest.
  EXPECT_EQ(dir.SelectFiles({u"*.txt", u"zzz"}, {u"dir\\sub\\*"}), 2);
  EXPECT_EQ(SelectedNames(zx), (std::vector<std::u16string>{u"a.txt", u"dir\\b.txt"}));
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].first, u"zzz");
  EXPECT_EQ(skipped[0].second, StNotFound);

  // When no pattern finds anything the return value is an error code instead of a count, and its
  // text quotes the patterns and the exclusions.
  const int r = dir.SelectFiles({u"zzz", u"yyy"}, {u"*.dat"});
  EXPECT_EQ(MsgIdOf(r), 89);
  EXPECT_EQ(zx.Body().ErrMsg(r), u"No files selected for 'zzz|yyy /E:*.dat'");
  EXPECT_EQ(dir.FSelCount, 0);
}

TEST(Names, WildcardsMatchWithoutRegardToCase) {
  EXPECT_TRUE(WildMatch(u"*", u""));
  EXPECT_TRUE(WildMatch(u"*a*b*c", u"xxaYYbZZc"));
  // The pattern must cover the whole name: it ends in c, so the d at the end is left over.
  EXPECT_FALSE(WildMatch(u"*a*b*c", u"xxaYYbZZcd"));
  EXPECT_TRUE(WildMatch(u"설치*", u"설치.TXT"));
  EXPECT_TRUE(WildMatch(u"\u00e9t\u00e9.*", u"\u00c9T\u00c9.doc"));
  EXPECT_FALSE(WildMatch(u"?", u""));
  // The part after the last | is an alternative too, even when there is nothing in it.
  EXPECT_TRUE(WildMatch(u"x|", u""));
  // A long run of stars stays quick: one backtrack point.
  EXPECT_FALSE(WildMatch(std::u16string(200, u'*') + u"b", std::u16string(5000, u'a')));
}

TEST(Names, NtfsTimesComeFromTheirExtraField) {
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetZipFileName(Fixture("kr_utf8.zip"));  // 7z writes NTFS times
  TNTFS_Times t;
  // Returns 1 when the extra field is there and the times were filled in, 0 when the entry has
  // none.
  ASSERT_EQ(zx.DirEntry(0).Entry()->FetchNTFSTimes(t), 1);
  // NTFS counts steps of 100 ns from 1601. The start of 1970 lies 11644473600 seconds later, times
  // 10000000 steps a second.
  EXPECT_GT(t.MTime, 116444736000000000ull);  // after 1970
  zx.SetZipFileName(Fixture("basic.zip"));    // Info-ZIP writes Unix times only
  EXPECT_EQ(zx.DirEntry(0).Entry()->FetchNTFSTimes(t), 0);
}

}  // namespace
}  // namespace zorn::zip::test
