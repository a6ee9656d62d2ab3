// Updates over files other programs hold (under Wine, with the system's sharing rules): the
// entry is written beside the file and checked, then the file is replaced, renamed aside, or
// (by an elevated run) replaced at the restart; the run learns that the restart completes it,
// and a later run finishes or tidies what waits. Only when nothing is allowed does the entry
// fail. Downloads follow the same rule.
#include <gtest/gtest.h>

#include "../zip/ExtractTestUtil.h"
#include "HeldFiles.h"
#include "base/Error.h"
#include "run/ContentDigest.h"
#include "util/CM_UpdateFunc.h"
#include "util/PartFile.h"

namespace zorn::zip::test {
namespace {

namespace fs = std::filesystem;
using Action = TZXEntryAction;
using zorn::fs::Placement;

// Unpacks with the rights of an elevated run (which may replace at the restart) or not.
bool Unpack(const char* archive, const fs::path& target, bool elevated, UnpackWatch& watch) {
  auto zx = std::make_unique<TZipExtractor>();
  zx->Body().FLinkTrust.elevated = elevated;
  return UnpackArchive(Fixture(archive), target.u16string(), u"", zx, watch);
}

const TZXEntryOutcome* OutcomeOf(const UnpackWatch& watch, std::u16string_view stored) {
  for (const auto& o : watch.outcomes) {
    if (o.stored == stored) return &o;
  }
  return nullptr;
}

std::vector<fs::path> OwnFilesIn(const fs::path& folder) {
  std::vector<fs::path> own;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().u16string().starts_with(kOwnFilePrefix)) own.push_back(e.path());
  }
  return own;
}

// A data file held open with read sharing only (as programs hold their data files) can be
// neither replaced nor renamed: an elevated run replaces it at the restart, and a later run
// completes it once it is let go of; a run that may not do that fails the entry.
TEST(InUseReplace, ADataFileHeldWithReadSharingOnly) {
  const struct {
    const char* name;
    bool elevated;
  } cases[] = {{"elevated", true}, {"not elevated", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.Path() / "target";
    UnpackWatch first;
    ASSERT_TRUE(Unpack("deflated.zip", target, c.elevated, first));
    const fs::path held = target / "text.txt";
    const std::string entry = ReadText(held);
    WriteBytes(held, {'o', 'l', 'd'});
    WriteBytes(target / "random.bin", {'o', 'l', 'd'});
    {
      const sys::unique_file holder = HoldOpen(held, FILE_SHARE_READ);
      ASSERT_TRUE(holder);
      UnpackWatch watch;
      EXPECT_EQ(Unpack("deflated.zip", target, c.elevated, watch), c.elevated);
      EXPECT_EQ(watch.restartNeeded, c.elevated);
      EXPECT_EQ(ReadText(held), "old");
      EXPECT_EQ(ReadText(target / "random.bin").size(), 20000u);  // every other file is new
      const TZXEntryOutcome* o = OutcomeOf(watch, u"text.txt");
      ASSERT_TRUE(o);
      const std::vector<fs::path> waiting = OwnFilesIn(target);
      if (c.elevated) {
        EXPECT_EQ(o->action, Action::Written);
        EXPECT_EQ(o->placement, Placement::AtRestart);
        // The new file waits beside it, checked, for the restart to give it the name.
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(ReadText(waiting[0]), entry);
      } else {
        EXPECT_EQ(o->action, Action::Skipped);
        EXPECT_EQ(o->error, ZS_FileCreate);
        EXPECT_TRUE(o->reason.starts_with(u"Error: Could not create file '"))
            << Utf16ToUtf8(o->reason);
        EXPECT_NE(o->reason.find(sys::U(sys::SystemMessage(ERROR_SHARING_VIOLATION))),
                  std::u16string::npos)
            << Utf16ToUtf8(o->reason);
        EXPECT_TRUE(waiting.empty());
      }
    }
    // A later run, once the program let go of the file, completes it and leaves nothing.
    UnpackWatch later;
    EXPECT_TRUE(Unpack("deflated.zip", target, c.elevated, later));
    EXPECT_FALSE(later.restartNeeded);
    EXPECT_EQ(ReadText(held), entry);
    EXPECT_TRUE(NoOwnFiles(dir.Path()));
  }
}

// A running program's file can take another name but cannot be deleted: the new file takes
// its name, the old one waits aside (also for a run that may not replace at the restart) and
// the next run, once the program ended, removes it.
TEST(InUseReplace, ARunningProgramIsRenamedAsideAndTheNextRunRemovesTheOldCopy) {
  std::string newer;
  {
    TempDir unpacked;
    UnpackWatch watch;
    ASSERT_TRUE(Unpack("running/new.zip", unpacked.Path(), false, watch));
    newer = ReadText(unpacked.Path() / "program.exe");
  }
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated);
    TempDir dir;
    const fs::path target = dir.Path() / "app";
    fs::create_directories(target);
    const fs::path exe = target / "program.exe";
    fs::copy_file(FixtureFile("running/program.exe"), exe);
    const std::string installed = ReadText(exe);
    RunningProgram program(exe);
    ASSERT_TRUE(program.Started());
    UnpackWatch watch;
    EXPECT_TRUE(Unpack("running/new.zip", target, elevated, watch));
    EXPECT_TRUE(watch.restartNeeded);
    EXPECT_EQ(ReadText(exe), newer);
    const TZXEntryOutcome* o = OutcomeOf(watch, u"program.exe");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->placement, Placement::OldAside);
    const std::vector<fs::path> aside = OwnFilesIn(target);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].filename().u16string().ends_with(u"~program.exe"));
    EXPECT_EQ(ReadText(aside[0]), installed);

    program.End();
    UnpackWatch next;
    EXPECT_TRUE(Unpack("running/new.zip", target, elevated, next));
    EXPECT_FALSE(next.restartNeeded);
    EXPECT_EQ(ReadText(exe), newer);
    EXPECT_TRUE(NoOwnFiles(dir.Path()));
  }
}

TEST(InUseReplace, AHeldFileThatIsAlreadyTheEntryIsReportedIdentical) {
  TempDir dir;
  const fs::path target = dir.Path() / "target";
  UnpackWatch first;
  first.digest = run::Sha256Digests();
  ASSERT_TRUE(Unpack("deflated.zip", target, true, first));
  const sys::unique_file holder = HoldOpen(target / "text.txt", FILE_SHARE_READ);
  ASSERT_TRUE(holder);
  UnpackWatch again;
  again.digest = run::Sha256Digests();
  EXPECT_TRUE(Unpack("deflated.zip", target, true, again));
  const TZXEntryOutcome* o = OutcomeOf(again, u"text.txt");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->action, Action::Identical);
  EXPECT_EQ(again.unpacked, first.unpacked);  // identical files count as unpacked
  // ... with the digest of the bytes found there, which are the ones written before.
  ASSERT_TRUE(o->content);
  EXPECT_EQ(again.contents, first.contents);
}

// A verified download whose target a running program holds renames the old file aside; a
// later download tidies it away. One whose target can be neither replaced nor renamed fails
// and leaves the target as it was.
TEST(InUseReplace, ADownloadOverAFileInUse) {
  TempDir dir;
  const fs::path exe = dir.Path() / "program.exe";
  fs::copy_file(FixtureFile("running/program.exe"), exe);
  const std::string installed = ReadText(exe);
  const std::string fresh = installed + "newer build";
  auto download = [&](const fs::path& target, const std::string& bytes) {
    util::PartFile part(target.u16string());
    part.Open(0, {});
    part.Write(bytes.data(), bytes.size());
    part.Commit(part.Close());
    return part.OldAside();
  };
  {
    RunningProgram program(exe);
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(download(exe, fresh));
    EXPECT_EQ(ReadText(exe), fresh);
    ASSERT_EQ(OwnFilesIn(dir.Path()).size(), 1u);
  }
  EXPECT_FALSE(download(exe, fresh));
  EXPECT_TRUE(NoOwnFiles(dir.Path()));

  const fs::path data = dir.Path() / "data.bin";
  WriteBytes(data, {'o', 'l', 'd'});
  const sys::unique_file holder = HoldOpen(data, FILE_SHARE_READ);
  ASSERT_TRUE(holder);
  try {
    download(data, "new");
    ADD_FAILURE() << "no error";
  } catch (const zorn::Error& e) {
    EXPECT_TRUE(e.Message().starts_with(u"Cannot replace the file " + data.u16string()))
        << Utf16ToUtf8(e.Message());
  }
  EXPECT_EQ(ReadText(data), "old");
}

}  // namespace
}  // namespace zorn::zip::test
