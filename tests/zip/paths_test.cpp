// Destination path rules, and what an archive's names can and cannot reach on disk.
#include <gtest/gtest.h>

#include "ExtractTestUtil.h"
#include "fs/FsSystem.h"
#include "zip/ZXPaths.h"
#include "zip/ZXPort.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// Checks the codes for a single path component: 0 accepts, 2 reports a wildcard and negative
// values refuse. The order of the checks shows in the results: "Aux." gives -5 for its trailing
// dot rather than -8 for the device name, while "." and ".." have codes of their own.
TEST(Paths, ComponentChecks) {
  struct {
    const char16_t* part;
    int code;
  } cases[] = {
      {u"", -3},         {u"name.txt", 0},  {u"trail ", -4}, {u"a<b", -7},        {u"a|b", -7},
      {u"a:b", -7},      {u"a\u0001b", -7}, {u".", -10},     {u"..", -11},        {u"dot.", -5},
      {u"con", -8},      {u"CON.txt", -8},  {u"Aux.", -5},   {u"nul.tar.gz", -8}, {u"COM1", -8},
      {u"lpt9.log", -8}, {u"CONSOLE", 0},   {u"LPT10", 0},   {u"*.txt", 2},       {u"설치.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.part));
    EXPECT_EQ(CheckPathPart(c.part), c.code);
  }
  // The limit on length is inclusive: 255 characters pass and 256 do not.
  EXPECT_EQ(CheckPathPart(std::u16string(256, u'x')), -6);
  EXPECT_EQ(CheckPathPart(std::u16string(255, u'x')), 0);
}

// The names Windows takes for devices, in any case, with any extension and with spaces before
// it, are refused; names that only look like them are not.
TEST(Paths, ReservedDeviceNames) {
  // What counts is the text before the first dot, less its trailing spaces: "NUL  .tar" is refused
  // as NUL. The superscript digits one to three count as port numbers, but superscript four
  // (U+2074) does not, nor does a full-width C. A trailing dot or space on the whole part is
  // reported first, so "CON ." gives -5 and "CON " gives -4.
  struct {
    const char16_t* part;
    int code;
  } cases[] = {
      {u"CON", -8},          {u"prn.log", -8},      {u"AuX.tar.gz", -8},  {u"nul", -8},
      {u"CON .txt", -8},     {u"NUL  .tar", -8},    {u"COM0", -8},        {u"com9.txt", -8},
      {u"LPT0", -8},         {u"Lpt5 .log", -8},    {u"COM\u00B9", -8},   {u"com\u00B2.txt", -8},
      {u"LPT\u00B3", -8},    {u"lpt\u00B9 .x", -8}, {u"CONIN$", -8},      {u"conout$.txt", -8},
      {u"CONIN$ .log", -8},  {u"CON .", -5},        {u"CON ", -4},        {u"COM", 0},
      {u"COM10", 0},         {u"COM\u2074", 0},     {u"LPTx", 0},         {u"CONIN", 0},
      {u"CONOUT", 0},        {u"CONIN$$", 0},       {u" CON", 0},         {u"CON_.txt", 0},
      {u"xCON.txt", 0},      {u"\uFF23ON", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.part));
    EXPECT_EQ(CheckPathPart(c.part), c.code);
  }
}

TEST(Paths, Cleaning) {
  struct {
    const char16_t* in;
    bool relativeStart;
    const char16_t* out;
    int code;
  } cases[] = {
      {u"dir/sub/file.txt", true, u"dir\\sub\\file.txt", 0},
      {u"a\\..\\b.txt", true, u"b.txt", 0},
      {u"a/../../b.txt", true, u"", -9},
      {u"../b.txt", true, u"", -9},
      {u"./b.txt", true, u"", -9},
      {u"dir/./y.txt", true, u"dir\\y.txt", 0},
      {u"dir/", true, u"dir\\", 0},
      {u"a//b", true, u"", -3},
      {u"x/*.txt", true, u"x\\*.txt", 2},
      {u"", true, u"", 1},
      {u"C:\\target\\..\\x\\", true, u"C:\\x\\", 0},
      {u"C:\\..\\x", false, u"", -9},
      {u"C:/a/b", false, u"C:\\a\\b", 0},
      {u"\\\\server\\share\\a\\..\\b", true, u"\\\\server\\share\\b", 0},
      {u"\\\\server\\share\\..", true, u"", -9},
      {u"\\\\server", true, u"", -2},
      {u"\\\\?\\C:\\any/thing", true, u"\\\\?\\C:\\any/thing", 0},
      {u".\\x", false, u".\\x", 0},
      {u"..\\..\\x", false, u"..\\..\\x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    std::u16string out;
    const int code = CleanPath(c.in, c.relativeStart, out);
    EXPECT_EQ(code, c.code);
    // A refused path has no output to rely on, so the out column is compared only for codes of 0
    // and above, which include 1 for an empty path and 2 for a wildcard.
    if (code >= 0) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(Paths, KindsJoiningAndExpansion) {
  EXPECT_EQ(PathKind(u"C:\\x"), 2);
  // Without the backslash after the colon the path is relative to the drive's current folder,
  // hence a kind different from C:\x.
  EXPECT_EQ(PathKind(u"C:x"), 3);
  EXPECT_EQ(PathKind(u"\\x"), 4);
  EXPECT_EQ(PathKind(u"x\\y"), 5);
  EXPECT_EQ(PathKind(u"\\\\?\\C:\\x"), 6);
  EXPECT_EQ(PathKind(u"\\\\server\\share\\x"), 7);
  EXPECT_EQ(PathKind(u"\\\\server\\share"), 1);
  EXPECT_EQ(JoinPath(u"C:\\target\\", u"\\dir\\f"), u"C:\\target\\dir\\f");
  // No separator is added after a bare drive, because C:\f would name a file in the root instead
  // of one in the drive's current folder.
  EXPECT_EQ(JoinPath(u"C:", u"f"), u"C:f");
  EXPECT_TRUE(IsAbsolutePath(u"..\\x"));
  EXPECT_FALSE(IsAbsolutePath(u"x\\..\\y"));

  TZXDriveFolders folders;
  folders.FreezeFolders();
  // The expected values append names to this text directly, so it has to end with a backslash.
  const std::u16string cwd = port::CurrentFolder();
  std::u16string full;
  EXPECT_EQ(folders.ExpandPath(full, u"sub\\..\\other"), 0);
  EXPECT_EQ(full, cwd + u"other");
  EXPECT_EQ(folders.ExpandPath(full, u".\\"), 0);
  EXPECT_EQ(full, cwd);
  EXPECT_EQ(folders.ExpandPath(full, u"\\rooted"), 0);
  // The first two characters are the drive, so with a current folder on D: the expected result is
  // D:\rooted.
  EXPECT_EQ(full, cwd.substr(0, 2) + u"\\rooted");
  // The text from >> onwards comes through unchanged and does not cause a refusal.
  EXPECT_EQ(folders.ExpandPath(full, u"C:\\a>>tail"), 0);
  EXPECT_EQ(full, u"C:\\a>>tail");
  EXPECT_EQ(folders.ExpandPath(full, u"\\\\bad"), -2);
  EXPECT_EQ(folders.ExpandPath(full, u"C:\\*"), 2);
}

// Every name of paths.zip, and where it may land.
TEST(Paths, ArchiveNamesStayInsideTheBaseFolder) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  EXPECT_EQ(ExtractTo(zx, Fixture("paths.zip"), dir / u"base"), 0);
  std::vector<std::u16string> written;
  for (const auto& [name, s] : Snapshot(dir.Path())) written.push_back(name);
  EXPECT_EQ(written, (std::vector<std::u16string>{u"base", u"base/CONSOLE", u"base/b.txt",
                                                  u"base/dir", u"base/dir/y.txt", u"base/ok",
                                                  u"base/ok/name.txt"}));
  // The content tells which entry made the file: a\..\b.txt, not the refused a\..\..\b.txt that
  // also ends in b.txt.
  EXPECT_EQ(ReadText(dir.Path() / "base/b.txt"), "a/../b.txt");
  const std::vector<std::u16string> refused = {
      u"a\\..\\..\\b.txt", u"..\\up.txt",    u"\\abs.txt",    u"\\abs2.txt",
      u"C:\\drive.txt",    u"C:drive2.txt",  u"a<b.txt",      u"a|b.txt",
      u"dot.\\x.txt",      u"space \\x.txt", u"con.txt",      u"COM1",
      u"lpt9.log",         u"nul",           u"COM0",         u"a:b.txt",
      u"\\\\server\\share\\x.txt",
      u".\\z.txt",         u"x\\*.txt",      u"ctl\u0001.txt"};
  // The order is compared too, so a name added to the archive needs its place in this list.
  EXPECT_EQ(Skipped(zx), refused);
  for (const auto& p : zx.Body().FProblemList) {
    SCOPED_TRACE(Utf16ToUtf8(p.first));
    // Whatever rule a name breaks, the extractor reports the same pair of codes. This includes the
    // wildcard in x\*.txt, for which CleanPath returns a positive code.
    EXPECT_EQ(p.second.FErrCode, 26);
    EXPECT_EQ(p.second.FSkipCode, StGeneralExtractError);
  }
  EXPECT_TRUE(rec.boxes.empty());
  // Of the seven paths in the snapshot, base, base/dir and base/ok are folders, which leaves four
  // files.
  EXPECT_EQ(zx.SuccessCnt(), 4);
  // The written list names the cleaned destination of a changed name.
  EXPECT_NE(std::find(zx.FSpecArgs.begin(), zx.FSpecArgs.end(), u"a\\..\\b.txt :: b.txt"),
            zx.FSpecArgs.end());
}

TEST(Paths, ALongPathIsWrittenThroughItsLongForm) {
  TempDir dir;
  TZipExtractor zx;
  Recorder rec(zx);
  const std::u16string base = dir / u"base";
  EXPECT_EQ(ExtractTo(zx, Fixture("longname.zip"), base), 0);
  // These parts add 287 characters to the base: three separators, two folders of 100, a name of 80
  // and the extension of 4.
  const std::u16string file = base + u"\\" + std::u16string(100, u'L') + u"\\" +
                              std::u16string(100, u'M') + u"\\" + std::u16string(80, u'N') +
                              u".txt";
  // 259 characters is the most that fits in MAX_PATH with its terminating null, so a longer path
  // is needed to exercise the long form.
  ASSERT_GT(file.size(), 259u);
  EXPECT_TRUE(port::FileExists(LongPathName(file)));
  EXPECT_EQ(zx.SuccessCnt(), 1);
  EXPECT_TRUE(rec.boxes.empty());

  // The same entry with a wrong CRC: the file written before stays as it was, and the
  // temporary file that failed is removed through the long form.
  EXPECT_EQ(ExtractTo(zx, Fixture("longname_badcrc.zip"), base), 0);
  // The same extractor counted 1 after the first run, so the count starts afresh with each
  // extraction.
  EXPECT_EQ(zx.SuccessCnt(), 0);
  ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
  EXPECT_EQ(zx.Body().FProblemList[0].second.FSkipCode, StCRCError);
  EXPECT_EQ(zorn::fs::FileSize(LongPathName(file)), 9);
  EXPECT_TRUE(zorn::fs::system::FilesStartingWith(LongPathName(std::u16string(FolderPart(file))),
                                            kOwnFilePrefix)
                  .empty());
}

}  // namespace
}  // namespace zorn::zip::test

namespace zorn::zip::test {
namespace {

TEST(Paths, RenamingByTheEventAndTheXRule) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.OnSetExtName = [](TZipExtractor&, std::u16string& name, const std::u16string& base,
                       bool& changed) {
    EXPECT_EQ(base.back(), u'\\');
    // The spaces and quotes around the new name are stripped before use, as the file check and the
    // FSpecArgs entry below show. The comma keeps both assignments under the if.
    if (name == u"a.txt") name = u" \"renamed\\a2.txt\" ", changed = true;
    if (name == u"readme") name = u"", changed = true;    // an empty name: the entry is dropped
    if (name == u"dir\\") name = u"dir", changed = true;  // a folder may not become a file
  };
  zx.SetUseDirOnlyEntries(true);
  EXPECT_EQ(ExtractTo(zx, Fixture("basic.zip"), dir / u"out"), 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "out/renamed/a2.txt"));
  std::vector<std::pair<std::u16string, int>> skipped;
  for (const auto& p : zx.Body().FProblemList) skipped.push_back({p.first, p.second.FErrCode});
  EXPECT_EQ(skipped,
            (std::vector<std::pair<std::u16string, int>>{{u"readme", 45}, {u"dir\\", 75}}));
  EXPECT_EQ(zx.FSpecArgs.front(), u"a.txt :: renamed\\a2.txt");

  TempDir dir2;
  TZipExtractor zx2;
  zx2.SetUnattended(true);
  // In /X:old::new the old part also matches across slash styles: DIR/sub finds dir\sub, so
  // dir\sub\c.dat lands in flat\c.dat, while dir\b.txt does not match and keeps its folder.
  zx2.FSpecArgs = {u"dir\\* /X:DIR/sub::flat"};  // the old part matches without regard to case
  EXPECT_EQ(ExtractTo(zx2, Fixture("basic.zip"), dir2 / u"out"), 0);
  EXPECT_TRUE(fs::exists(dir2.Path() / "out/flat/c.dat"));
  EXPECT_TRUE(fs::exists(dir2.Path() / "out/dir/b.txt"));
}

TEST(Paths, NtfsTimesWhenAskedFor) {
  TempDir dir;
  TZipExtractor zx;
  zx.SetUnattended(true);
  ExtractTo(zx, Fixture("kr_utf8.zip"), dir / u"out",
            {ExtrDirNames, ExtrOverWrite, ExtrForceDirs, ExtrNTFS});
  TNTFS_Times t;
  // Must be an ASSERT, because t is compared below and holds the entry's times only if this call
  // succeeds.
  ASSERT_EQ(zx.DirEntry(0).Entry()->FetchNTFSTimes(t), 1);
  uint64_t written = 0;
  ASSERT_TRUE(port::FindFirst(dir / u"out\\설치.txt", written));
  // Both values count units of 100 nanoseconds, 10000000 to the second; the integer division drops
  // the fraction, so 10000000 and 19999999 compare as equal.
  EXPECT_EQ(written / 10000000, t.MTime / 10000000);  // to the second
}

}  // namespace
}  // namespace zorn::zip::test
