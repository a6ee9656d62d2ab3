// Files of the archive that another program uses during a reinstall (under Wine, with the
// system's sharing rules). One held open without sharing its deletion cannot be replaced by a
// run that may not replace it at the restart (in_use_replace_win_test.cpp has the others):
// its entry fails with the system's reason, the file stays as it was, the other entries
// extract and UnpackArchive fails, so that the operator can close the program and try again.
// One whose holder shares its deletion is replaced. One that is already the entry is done.
// A running program's file is replaced or kept whole, never lost.
#include <gtest/gtest.h>

#include "../zip/ExtractTestUtil.h"
#include "HeldFiles.h"
#include "sys/win.h"
#include "util/CM_UpdateFunc.h"
#include "zip/ZXReplace.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;

TEST(InUse, AFileHeldOpenIsReplacedOnlyWhenItsHolderSharesItsDeletion) {
  struct {
    DWORD share;
    bool replaced;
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
      zx.Body().FLinkTrust.elevated = false;  // no replacing at the restart
      EXPECT_EQ(ExtractTo(zx, Fixture("deflated.zip"), target.u16string()), 0);
      EXPECT_EQ(ReadText(target / "random.bin").size(), 20000u);  // the others were written
      if (c.replaced) {
        EXPECT_EQ(zx.SuccessCnt(), entries);
        EXPECT_TRUE(zx.Body().FProblemList.empty());
        EXPECT_EQ(ReadText(held), entry);
        continue;
      }
      EXPECT_EQ(zx.SuccessCnt(), entries - 1);
      ASSERT_EQ(zx.Body().FProblemList.size(), 1u);
      const auto& [name, problem] = zx.Body().FProblemList[0];
      EXPECT_EQ(name, u"text.txt");
      EXPECT_EQ(problem.FErrCode, ZS_FileCreate);
      EXPECT_EQ(problem.FSkipCode, StGeneralExtractError);
      const std::u16string reason = sys::U(sys::SystemMessage(ERROR_SHARING_VIOLATION));
      EXPECT_TRUE(problem.FErrMessage.starts_with(u"Error: Could not create file '"));
      EXPECT_NE(problem.FErrMessage.find(u"text.txt': " + reason), std::u16string::npos)
          << Utf16ToUtf8(problem.FErrMessage);
    }
    // A file renamed aside and deleted goes when its holder lets go of it.
    EXPECT_TRUE(NoOwnFiles(dir.Path()));
    if (c.replaced) continue;
    EXPECT_EQ(ReadText(held), "old");

    const sys::unique_file holder = HoldOpen(held, c.share);
    auto window = std::make_unique<TZipExtractor>();
    window->Body().FLinkTrust.elevated = false;
    EXPECT_FALSE(UnpackArchive(Fixture("deflated.zip"), target.u16string(), u"", window));
    EXPECT_EQ(ReadText(held), "old");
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

TEST(InUse, ARunningProgramIsReplacedWithItsOldCopyAsideAndAnIdenticalOneIsDone) {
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

    // The running program takes another name and the new one its place; the old copy waits
    // aside for the restart (or a later run).
    auto update = std::make_unique<TZipExtractor>();
    EXPECT_TRUE(UnpackArchive(Fixture("running/new.zip"), target.u16string(), u"", update,
                              nullptr, &restart));
    EXPECT_EQ(ReadText(exe), newer);
  }
  EXPECT_TRUE(restart);
  EXPECT_FALSE(NoOwnFiles(dir.Path()));
}

}  // namespace
}  // namespace zorn::zip::test
