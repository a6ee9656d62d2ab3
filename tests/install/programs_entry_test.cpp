// The programs-list entry's values: the version with and without a signed release number,
// the size in KiB, the date, and the commands that start the uninstall program.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "install/ProgramsEntry.h"

namespace zorn::install {
namespace {

// Each test starts from this one set of facts for program 4, which MakeProgramsEntry turns into
// the strings and numbers compared. The release and the size in bytes are not set here. The second
// test therefore sets both for each row, and the first checks only values that come from the other
// facts.
EntryFacts Facts() {
  EntryFacts f;
  f.program = 4;
  f.displayName = u"zorn_Ets9";
  f.programDir = u"C:\\zorn_ETS9\\";
  f.mainExe = u"C:\\zorn_ETS9\\zorn_Ets9.exe";
  f.uninstaller = u"C:\\ProgramData\\Tamsel\\Uninstall\\ETS\\zorn_Install.exe";
  f.suiteVersion = u"10.0.0.0";
  f.year = 2026;
  f.month = 3;
  f.day = 7;
  return f;
}

TEST(ProgramsEntry, NamesTheProgramAndItsCommands) {
  EXPECT_EQ(ProgramsEntryName(0), u"Tamsel_ERP");
  EXPECT_EQ(ProgramsEntryName(4), u"Tamsel_ETS");
  EXPECT_EQ(ProgramsEntryName(5), u"");

  const ProgramsEntry e = MakeProgramsEntry(Facts());
  EXPECT_EQ(e.displayName, u"zorn_Ets9");
  EXPECT_EQ(e.publisher, u"Tamsel");
  EXPECT_EQ(e.installLocation, u"C:\\zorn_ETS9\\");
  EXPECT_EQ(e.displayIcon, u"C:\\zorn_ETS9\\zorn_Ets9.exe");
  // Month and day are padded to two digits: 2026, 3 and 7 give 20260307.
  EXPECT_EQ(e.installDate, u"20260307");
  // The quotes keep a path with spaces together as one argument of the command.
  EXPECT_EQ(e.uninstallString,
            u"\"C:\\ProgramData\\Tamsel\\Uninstall\\ETS\\zorn_Install.exe\" /UNINSTALL /PROGRAM=ETS");
  EXPECT_EQ(e.quietUninstallString, e.uninstallString + u" /SILENT");
  EXPECT_EQ(e.modifyPath,
            u"\"C:\\ProgramData\\Tamsel\\Uninstall\\ETS\\zorn_Install.exe\" /REPAIR /PROGRAM=ETS");
  EXPECT_TRUE(e.noModify);
}

TEST(ProgramsEntry, VersionAndSize) {
  struct {
    // No release leaves the suite version alone, but 0 is a number like the others and is shown.
    std::optional<uint32_t> release;
    uint64_t bytes;
    const char16_t* version;
    // Bytes are rounded up to whole KiB: 1 and 1024 give 1, 1025 gives 2. 2^50 bytes are 2^40 KiB,
    // more than 32 bits hold, so the value stops at 4294967295.
    uint32_t kib;
  } cases[] = {
      {std::nullopt, 0, u"10.0.0.0", 0},
      {12, 1, u"10.0.0.0 release 12", 1},
      {0, 1024, u"10.0.0.0 release 0", 1},
      {4294967295u, 1025, u"10.0.0.0 release 4294967295", 2},
      {std::nullopt, 1ull << 50, u"10.0.0.0", 4294967295u},  // beyond a DWORD of KiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EntryFacts f = Facts();
    f.release = c.release;
    f.bytes = c.bytes;
    const ProgramsEntry e = MakeProgramsEntry(f);
    EXPECT_EQ(e.displayVersion, c.version);
    EXPECT_EQ(e.estimatedSizeKiB, c.kib);
  }
}

}  // namespace
}  // namespace zorn::install
