// Files of the archive that another program uses during a reinstall (under Wine, with the
// system's sharing rules). One held open without sharing its deletion can be neither
// replaced nor renamed: the new file waits beside it and takes its place at the next
// restart (the installation then ends with "restart needed"), and until then the held file
// stays as it was. One whose holder shares its deletion is replaced. One that is already the
// entry is done.
// A running program's file is replaced at once; the old one is deleted at the next restart.
#include <gtest/gtest.h>

#include "../zip/ExtractTestUtil.h"
#include "sys/win.h"
#include "util/CM_UpdateFunc.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

sys::unique_file HoldOpen(const fs::path& file, DWORD share) {
  return sys::unique_file(::CreateFileW(file.wstring().c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::vector<fs::path> OwnFiles(const fs::path& root) {
  std::vector<fs::path> own;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().u16string().starts_with(kOwnFilePrefix)) own.push_back(e.path());
  }
  return own;
}

bool NoOwnFiles(const fs::path& root) { return OwnFiles(root).empty(); }

// Whether the system's list of renames at the next restart (PendingFileRenameOperations:
// pairs of "\\??\\" paths; an empty target deletes, a target marked "!" is replaced) moves
// the file to the target (none: deletes it).
bool RenamedAtRestart(const fs::path& file, const fs::path& to = {}) {
  wchar_t data[32768] = {};
  DWORD size = sizeof(data) - 2 * sizeof(wchar_t);
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                     L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
    return false;
  const std::wstring source = L"\\??\\" + file.wstring();
  const std::wstring target = to.empty() ? L"" : L"!\\??\\" + to.wstring();
  for (const wchar_t* from = data; *from;) {
    const wchar_t* into = from + std::wcslen(from) + 1;
    if (_wcsicmp(from, source.c_str()) == 0 && _wcsicmp(into, target.c_str()) == 0) return true;
    from = into + std::wcslen(into) + 1;
  }
  return false;
}

TEST(InUse, AFileHeldOpenIsReplacedAtOnceOrAtTheRestartWhenItsHolderDoesNotShareItsDeletion) {
  struct {
    DWORD share;
    bool now;  // replaced at once; otherwise at the next restart
  } cases[] = {
      {FILE_SHARE_READ, false},
      {FILE_SHARE_READ | FILE_SHARE_DELETE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    TempDir dir;
    const fs::path target = dir.Path() / "target";
    int entries = 0;
    {
      TZipExtractor zx;
      zx.SetUnattended(true);
      ASSERT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
      entries = zx.SuccessCnt();
    }
    const fs::path held = target / "text.txt";
    const std::string entry = ReadText(held);
    WriteBytes(held, {'o', 'l', 'd'});  // the running program's version
    {
      const sys::unique_file holder = HoldOpen(held, c.share);
      ASSERT_TRUE(holder);
      TZipExtractor zx;
      zx.SetUnattended(true);
      EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
      EXPECT_EQ(zx.SuccessCnt(), entries);
      EXPECT_TRUE(zx.Body().FProblemList.empty());
      EXPECT_EQ(zx.RestartNeeded(), !c.now);
      EXPECT_EQ(ReadText(target / "random.bin").size(), 20000u);  // the others were written
      EXPECT_EQ(ReadText(held), c.now ? entry : "old");
    }
    if (c.now) {
      // A file renamed aside and deleted goes when its holder lets go of it.
      EXPECT_TRUE(NoOwnFiles(dir.Path()));
      continue;
    }
    // The new file waits beside the held one, named in the system's list of renames at the
    // restart; the held one stays as it was until then.
    EXPECT_EQ(ReadText(held), "old");
    const std::vector<fs::path> waiting = OwnFiles(dir.Path());
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(ReadText(waiting[0]), entry);
    EXPECT_TRUE(RenamedAtRestart(waiting[0], held));
  }
}

TEST(InUse, AHeldFileThatIsAlreadyTheEntryIsDone) {
  TempDir dir;
  const fs::path target = dir.Path() / "target";
  auto first = std::make_unique<TZipExtractor>();
  ASSERT_TRUE(UnpackArchive(Fixture("deflated.zip"), target.u16string(), u"", first));
  const fs::path held = target / "text.txt";
  const auto written = fs::last_write_time(held);
  const sys::unique_file holder = HoldOpen(held, FILE_SHARE_READ);
  ASSERT_TRUE(holder);
  auto again = std::make_unique<TZipExtractor>();
  bool restart = true;
  EXPECT_TRUE(UnpackArchive(Fixture("deflated.zip"), target.u16string(), u"", again, nullptr,
                            &restart));
  EXPECT_FALSE(restart);
  EXPECT_EQ(fs::last_write_time(held), written);
  EXPECT_TRUE(NoOwnFiles(dir.Path()));
}

// The program started from the installation folder, ended when the test ends.
class RunningProgram {
 public:
  explicit RunningProgram(const fs::path& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    const std::wstring folder = exe.parent_path().wstring();
    if (!::CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW, nullptr, folder.c_str(), &si, &pi)) {
      return;
    }
    process_.reset(pi.hProcess);
    sys::unique_handle thread(pi.hThread);
    const fs::path marker = exe.parent_path() / "running.txt";
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) ::Sleep(50);
    started_ = fs::exists(marker);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 0);
    ::WaitForSingleObject(process_.get(), 10000);
  }
  bool Started() const { return started_; }

 private:
  sys::unique_handle process_;
  bool started_ = false;
};

TEST(InUse, ARunningProgramIsReplacedWithItsOldFileDeletedAtTheRestartAndAnIdenticalOneIsDone) {
  TempDir dir;
  const fs::path target = dir.Path() / "app";
  fs::create_directories(target);
  const fs::path exe = target / "program.exe";
  fs::copy_file(FixtureFile("running/program.exe"), exe);
  const std::string installed = ReadText(exe);
  std::string newer;
  {
    TempDir unpacked;
    auto zx = std::make_unique<TZipExtractor>();
    ASSERT_TRUE(UnpackArchive(Fixture("running/new.zip"), unpacked.Path().u16string(), u"", zx));
    newer = ReadText(unpacked.Path() / "program.exe");
  }
  ASSERT_NE(newer, installed);
  bool restart = false;
  {
    const RunningProgram program(exe);
    ASSERT_TRUE(program.Started());
    auto same = std::make_unique<TZipExtractor>();
    EXPECT_TRUE(UnpackArchive(Fixture("running/same.zip"), target.u16string(), u"", same));
    EXPECT_EQ(ReadText(exe), installed);

    // A running program's file takes another name while the program runs on, but cannot
    // be deleted: the new one takes its place now, the old one goes at the next restart.
    auto update = std::make_unique<TZipExtractor>();
    EXPECT_TRUE(UnpackArchive(Fixture("running/new.zip"), target.u16string(), u"", update,
                              nullptr, &restart));
    EXPECT_EQ(ReadText(exe), newer);
    EXPECT_TRUE(restart);
  }
  const std::vector<fs::path> aside = OwnFiles(dir.Path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadText(aside[0]), installed);
  EXPECT_TRUE(RenamedAtRestart(aside[0]));
}

}  // namespace
}  // namespace zorn::zip::test
