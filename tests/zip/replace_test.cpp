// Updates that lose nothing, with archives made by Info-ZIP zip: an entry that fails or is
// stopped leaves the installed file as it was, the others are written, no file of the
// extractor's own stays behind (those a crashed run left are removed), and nothing is
// written through a folder link below the destination.
#include <gtest/gtest.h>

#include <cstdio>

#include "ExtractTestUtil.h"
#include "zip/ZXReplace.h"
#ifdef _WIN32
#include "sys/win.h"
#endif

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

// A folder link. Wine shows a symbolic link of the Unix side as a folder link (a reparse
// point) but cannot make one from the Windows side, so there the Unix ln makes it.
bool MakeFolderLink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_directory_symlink(target, link, ec);
#ifdef _WIN32
  if (ec) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
    if (!unixName) return false;
    auto quoted = [&](const fs::path& p) {
      char* name = unixName(p.wstring().c_str());
      if (!name) return std::wstring();
      std::wstring text = L"\"" + sys::W(Utf8ToUtf16(name)) + L"\"";
      ::HeapFree(::GetProcessHeap(), 0, name);
      return text;
    };
    std::wstring command = L"ln -s " + quoted(target) + L" " + quoted(link);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi)) {
      return false;
    }
    const sys::unique_handle process(pi.hProcess), thread(pi.hThread);
    // Wine does not wait for a Unix program: the link is looked for until it is there.
    for (int i = 0; i < 100 && !fs::exists(link); ++i) ::Sleep(50);
    return fs::exists(link);
  }
#endif
  return !ec;
}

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
  if (!MakeFolderLink(elsewhere, target / "folder")) GTEST_SKIP() << "no folder links here";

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

  // The destination folder itself may be a link: it is the operator's choice.
  ASSERT_TRUE(MakeFolderLink(elsewhere, dir.Path() / "linked"));
  TZipExtractor zx2;
  zx2.SetUnattended(true);
  EXPECT_EQ(ExtractTo(zx2, Fixture("deflated.zip"), (dir.Path() / "linked").u16string()), 0);
  EXPECT_TRUE(zx2.Body().FProblemList.empty());
  EXPECT_EQ(ReadText(elsewhere / "folder" / "nested" / "deep.txt").size(), 250u);
}

}  // namespace
}  // namespace zorn::zip::test
