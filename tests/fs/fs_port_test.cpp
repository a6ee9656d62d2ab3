// The file-system port on the real file system (natively, and under Wine): folder paths and
// the links on their way, file sizes, one-step replacement, and the tidying of what
// replacements left beside their files.
#include <gtest/gtest.h>

#include <optional>

#include "../support/FolderLink.h"
#include "../support/TempFolder.h"
#include "base/utf.h"
#include "fs/FsPort.h"
#ifdef _WIN32
#include "sys/win.h"
#else
#include <unistd.h>
#endif

namespace zorn::fs::test {
namespace {

namespace stdfs = std::filesystem;
using zorn::test::FolderLink;
using zorn::test::ReadBytes;
using zorn::test::TempFolder;
using zorn::test::WriteBytes;
using Kind = Status::Kind;

std::u16string P(const stdfs::path& p) { return p.u16string(); }

TEST(MakeFolderPath, MakesEveryMissingFolderAndTakesTheExistingOnes) {
  TempFolder temp;
  const stdfs::path deep = temp.Path() / "a" / "b" / u"자료";
  for (const std::u16string& folder : {P(deep), P(deep) + P(stdfs::path("/")), P(deep)}) {
    SCOPED_TRACE(Utf16ToUtf8(folder));
    const Status made = MakeFolderPath(folder);
    EXPECT_TRUE(made) << Utf16ToUtf8(made.Text());
    EXPECT_TRUE(stdfs::is_directory(deep));
  }
}

TEST(MakeFolderPath, AFileInTheWayIsAFailureNamingIt) {
  TempFolder temp;
  WriteBytes(temp.Path() / "a", "file");
  const Status made = MakeFolderPath(P(temp.Path() / "a" / "b"));
  EXPECT_EQ(made.kind, Kind::Failed);
  EXPECT_NE(made.error, 0u);
  EXPECT_EQ(stdfs::path(made.path), temp.Path() / "a");
  EXPECT_TRUE(made.Text().starts_with(u"Cannot create the folder " + made.path + u" ("))
      << Utf16ToUtf8(made.Text());
}

TEST(FolderWalk, AMissingFolderIsMadeOnlyWhenAskedTo) {
  TempFolder temp;
  FolderWalk walk(P(temp.Path()), {});
  const Status missing = walk.Enter(P(temp.Path() / "a" / "b"), false);
  EXPECT_EQ(missing.kind, Kind::Missing);
  EXPECT_EQ(stdfs::path(missing.path), temp.Path() / "a");
  EXPECT_EQ(missing.Text(), u"The folder does not exist: " + missing.path);
  EXPECT_FALSE(stdfs::exists(temp.Path() / "a"));

  std::vector<stdfs::path> made;
  EXPECT_TRUE(walk.Enter(P(temp.Path() / "a" / "b"), true,
                         [&](const std::u16string& folder) { made.emplace_back(folder); }));
  EXPECT_EQ(made, (std::vector<stdfs::path>{temp.Path() / "a", temp.Path() / "a" / "b"}));
  EXPECT_TRUE(walk.Enter(P(temp.Path() / "a" / "c"), true,
                         [&](const std::u16string& folder) { made.emplace_back(folder); }));
  EXPECT_EQ(made.back(), temp.Path() / "a" / "c");
  EXPECT_EQ(made.size(), 3u);
}

// Below the base folder no link is followed; the base folder and those above it are the
// operator's choice, except that an elevated run follows only an administrator's links.
TEST(FolderWalk, FollowsOnlyTheLinksItsTrustAllows) {
  enum class Where { Above, Base, Below };
  const struct {
    const char* name;
    Where where;
    bool elevated;
    bool madeByAdmin;
    Kind expected;
  } cases[] = {
      {"the base, not elevated", Where::Base, false, false, Kind::Done},
      {"above the base, not elevated", Where::Above, false, false, Kind::Done},
      {"below the base, not elevated", Where::Below, false, true, Kind::Link},
      {"the base, elevated, a user's link", Where::Base, true, false, Kind::Link},
      {"above the base, elevated, a user's link", Where::Above, true, false, Kind::Link},
      {"the base, elevated, an administrator's link", Where::Base, true, true, Kind::Done},
      {"above the base, elevated, an administrator's link", Where::Above, true, true, Kind::Done},
      {"below the base, elevated, an administrator's link", Where::Below, true, true, Kind::Link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const stdfs::path real = temp.Path() / "real";
    stdfs::create_directories(real / "base");
    const stdfs::path installed = temp.Path() / "installed";
    stdfs::create_directories(installed);
    const stdfs::path link = c.where == Where::Below ? installed / "link" : temp.Path() / "link";
    const FolderLink made(real, link);
    if (!made.Made()) GTEST_SKIP() << "no folder links here";
    const stdfs::path base = c.where == Where::Above  ? link / "base"
                             : c.where == Where::Base ? link
                                                      : installed;
    const stdfs::path folder = link / (c.where == Where::Above ? "base" : ".") / "sub" / "deeper";
    std::vector<std::u16string> asked;
    LinkTrust trust{c.elevated, [&](const std::u16string& l) {
                      asked.push_back(l);
                      return c.madeByAdmin;
                    }};
    FolderWalk walk(P(base), trust);
    const Status entered = walk.Enter(P(folder), true);
    EXPECT_EQ(entered.kind, c.expected) << Utf16ToUtf8(entered.Text());
    if (c.expected == Kind::Link) {
      EXPECT_EQ(stdfs::path(entered.path), link);
      EXPECT_EQ(entered.Text(), u"Folder link not followed: " + entered.path);
      EXPECT_FALSE(stdfs::exists(real / "sub"));
      EXPECT_FALSE(stdfs::exists(real / "base" / "sub"));
    } else {
      EXPECT_TRUE(stdfs::is_directory(folder));
    }
    // Only an elevated run asks who made a link, and only of one it might follow.
    if (c.elevated && c.where != Where::Below) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(stdfs::path(asked[0]), link);
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

#ifndef _WIN32
// The system tells who made a link: its owner. A link this process makes is root's when the
// tests run as root (an administrator's), a user's otherwise; root also gives one away to
// another user ("nobody"), which is then refused.
TEST(FolderWalk, AnElevatedRunAsksTheSystemWhoOwnsALink) {
  constexpr uid_t kNobody = 65534;
  std::vector<uid_t> owners = {geteuid()};
  if (geteuid() == 0) owners.push_back(kNobody);
  for (const uid_t owner : owners) {
    SCOPED_TRACE(owner);
    TempFolder temp;
    stdfs::create_directories(temp.Path() / "real");
    const FolderLink link(temp.Path() / "real", temp.Path() / "link");
    ASSERT_TRUE(link.Made());
    if (owner != geteuid()) {
      ASSERT_EQ(::lchown((temp.Path() / "link").c_str(), owner, owner), 0);
    }
    FolderWalk walk(P(temp.Path() / "link"), {true, {}});
    const Status entered = walk.Enter(P(temp.Path() / "link" / "sub"), true);
    EXPECT_EQ(entered.kind, owner == 0 ? Kind::Done : Kind::Link);
    EXPECT_EQ(stdfs::exists(temp.Path() / "real" / "sub"), owner == 0);
  }
}

// A folder held by the walk is where its children go, also when it is renamed and a link
// takes its name meanwhile; entered again, the link is refused.
TEST(FolderWalk, AFolderSwappedForALinkWhileHeldIsNotFollowed) {
  TempFolder temp;
  const stdfs::path base = temp.Path() / "base";
  const stdfs::path elsewhere = temp.Path() / "elsewhere";
  stdfs::create_directories(base / "data");
  stdfs::create_directories(elsewhere);
  FolderWalk walk(P(base), {});
  ASSERT_TRUE(walk.Enter(P(base / "data"), true));
  stdfs::rename(base / "data", temp.Path() / "moved");
  const FolderLink link(elsewhere, base / "data");
  ASSERT_TRUE(link.Made());
  EXPECT_TRUE(walk.Enter(P(base / "data" / "new"), true));
  EXPECT_TRUE(stdfs::is_directory(temp.Path() / "moved" / "new"));
  EXPECT_FALSE(stdfs::exists(elsewhere / "new"));
  walk.Leave();
  EXPECT_EQ(walk.Enter(P(base / "data" / "new"), true).kind, Kind::Link);
}
#else
// A folder the walk holds cannot be renamed, so no link can take its name while children are
// made in it; let go of, it can.
TEST(FolderWalk, AFolderItHoldsCannotBeRenamed) {
  TempFolder temp;
  const stdfs::path base = temp.Path() / "base";
  FolderWalk walk(P(base), {});
  ASSERT_TRUE(walk.Enter(P(base / "data" / "sub"), true));
  for (const char* folder : {"data", "data/sub"}) {
    SCOPED_TRACE(folder);
    const stdfs::path held = base / folder;
    EXPECT_FALSE(::MoveFileExW(held.wstring().c_str(), (held.wstring() + L"-moved").c_str(), 0));
    EXPECT_TRUE(stdfs::is_directory(held));
  }
  walk.Leave();
  EXPECT_TRUE(::MoveFileExW((base / "data").wstring().c_str(),
                            (base / "moved").wstring().c_str(), 0));
}
#endif

TEST(FileSize, OfFilesOnly) {
  TempFolder temp;
  WriteBytes(temp.Path() / "five", "12345");
  WriteBytes(temp.Path() / "empty", "");
  stdfs::create_directories(temp.Path() / "folder");
  const struct {
    const char* name;
    std::optional<int64_t> size;
  } cases[] = {{"five", 5}, {"empty", 0}, {"missing", std::nullopt}, {"folder", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileSize(P(temp.Path() / c.name)), c.size);
  }
}

TEST(ReplaceInOneStep, MovesTheNewFileOverItsTargetInOneStep) {
  TempFolder temp;
  const stdfs::path target = temp.Path() / "library.dll";
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed);
    if (existed) WriteBytes(target, "old");
    const std::u16string written = OwnName(P(target));
    EXPECT_EQ(stdfs::path(written).parent_path(), temp.Path());
    EXPECT_TRUE(stdfs::path(written).filename().u16string().starts_with(kOwnPrefix));
    EXPECT_NE(written, OwnName(P(target)));
    WriteBytes(written, "new");
    const Replacement placed = ReplaceInOneStep(written, P(target), false);
    EXPECT_TRUE(placed) << Utf16ToUtf8(placed.Text());
    EXPECT_EQ(placed.placement, Placement::InPlace);
    EXPECT_FALSE(placed.RestartNeeded());
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_FALSE(stdfs::exists(written));
    stdfs::remove(target);
  }
}

TEST(ReplaceInOneStep, AFailureLeavesTheTargetAsItWasAndSaysWhy) {
  TempFolder temp;
  const stdfs::path target = temp.Path() / "library.dll";
  WriteBytes(target, "old");
  const Replacement placed = ReplaceInOneStep(P(temp.Path() / "never-written"), P(target), true);
  EXPECT_FALSE(placed);
  EXPECT_FALSE(placed.RestartNeeded());
  EXPECT_EQ(placed.status.kind, Kind::Failed);
  EXPECT_TRUE(placed.Text().starts_with(u"Cannot replace the file " + P(target) + u" ("))
      << Utf16ToUtf8(placed.Text());
  EXPECT_EQ(ReadBytes(target), "old");
}

TEST(WriteNewBeside, WritesTheBytesUnderANameOfItsOwnOrLeavesNothing) {
  TempFolder temp;
  const stdfs::path target = temp.Path() / "record.txt";
  WriteBytes(target, "old");
  std::u16string written;
  ASSERT_TRUE(WriteNewBeside(P(target), "new bytes", written));
  EXPECT_EQ(stdfs::path(written).parent_path(), temp.Path());
  EXPECT_TRUE(stdfs::path(written).filename().u16string().starts_with(kOwnPrefix));
  EXPECT_EQ(ReadBytes(written), "new bytes");
  EXPECT_EQ(ReadBytes(target), "old");  // the caller moves it

  const stdfs::path nowhere = temp.Path() / "missing folder" / "record.txt";
  const Status failed = WriteNewBeside(P(nowhere), "new bytes", written);
  EXPECT_EQ(failed.kind, Kind::Failed);
  EXPECT_EQ(failed.path, written);
  EXPECT_FALSE(stdfs::exists(temp.Path() / "missing folder"));
}

// What replacements leave: an aside copy whose real file is whole goes; one whose real name
// is missing (a stop between the two renames) takes it back; a new file that never took its
// place goes; everything else stays, a user's file whose name only begins like ours too.
TEST(Tidy, PutsBackAnAsideCopyWhoseNameIsMissingAndRemovesTheRest) {
  const struct {
    const char* name;
    const char* real;  // written before, or null
    const char* left;  // the file left in the folder
    const char* realAfter;  // the real file's bytes after (null: missing)
    bool ownStays;
  } cases[] = {
      {"aside, real file whole", "new", ".zx~1f-2~app.dll", "new", false},
      {"aside, real name missing", nullptr, ".zx~1f-2~app.dll", "old", false},
      {"a new file that never took its place", "installed", ".zx~1f-3.tmp", "installed", false},
      {"an aside copy from another process", "new", ".zx~a0-1~app.dll", "new", false},
      // Names that only begin like the installer's are the user's.
      {"a user's file", "new", ".zx~notes.txt", "new", true},
      {"no number after the id", "new", ".zx~1f-~app.dll", "new", true},
      {"another suffix", "new", ".zx~1f-3.txt", "new", true},
      {"capitals in the id", "new", ".zx~1F-3.tmp", "new", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const stdfs::path real = temp.Path() / "app.dll";
    if (c.real) WriteBytes(real, c.real);
    WriteBytes(temp.Path() / c.left, "old");
    WriteBytes(temp.Path() / "other.txt", "other");
    Tidy(P(temp.Path()));
    EXPECT_EQ(stdfs::exists(temp.Path() / c.left), c.ownStays);
    if (c.realAfter) {
      EXPECT_EQ(ReadBytes(real), c.realAfter);
    } else {
      EXPECT_FALSE(stdfs::exists(real));
    }
    EXPECT_EQ(ReadBytes(temp.Path() / "other.txt"), "other");
  }
}

// A run stages its files beside their targets and switches them all at the end: its own
// tidying must not take them meanwhile, and takes them once they are let go of.
TEST(Tidy, LeavesTheFilesKeptFromIt) {
  TempFolder temp;
  const std::u16string mine = OwnName(P(temp.Path() / "app.dll"));
  WriteBytes(stdfs::path(mine), "staged");
  EXPECT_TRUE(IsOwnNewFile(stdfs::path(mine).filename().u16string()));
  KeepFromTidying(mine, true);
  Tidy(P(temp.Path()));
  EXPECT_EQ(ReadBytes(stdfs::path(mine)), "staged");
  KeepFromTidying(mine, false);
  Tidy(P(temp.Path()));
  EXPECT_FALSE(stdfs::exists(stdfs::path(mine)));
}

TEST(Tidy, AnAsideCopyWhoseNameAFolderTookStays) {
  TempFolder temp;
  stdfs::create_directories(temp.Path() / "data");
  WriteBytes(temp.Path() / ".zx~1f-2~data", "old");
  Tidy(P(temp.Path()));
  EXPECT_EQ(ReadBytes(temp.Path() / ".zx~1f-2~data"), "old");
}

TEST(Tidy, ForOneFileTouchesOnlyItsAsideCopies) {
  TempFolder temp;
  WriteBytes(temp.Path() / ".zx~1f-1~a.dll", "old a");
  WriteBytes(temp.Path() / ".zx~1f-2~b.dll", "old b");
  WriteBytes(temp.Path() / ".zx~1f-3.tmp", "new");
  TidyAsideOf(P(temp.Path() / "a.dll"));
  EXPECT_EQ(ReadBytes(temp.Path() / "a.dll"), "old a");
  EXPECT_FALSE(stdfs::exists(temp.Path() / ".zx~1f-1~a.dll"));
  EXPECT_TRUE(stdfs::exists(temp.Path() / ".zx~1f-2~b.dll"));
  EXPECT_TRUE(stdfs::exists(temp.Path() / ".zx~1f-3.tmp"));
  EXPECT_FALSE(stdfs::exists(temp.Path() / "b.dll"));
}

// Names that must not collide are keyed as the file system compares them: on Windows in
// the system's upper case, beyond ASCII; on POSIX as they are.
TEST(FoldedName, KeysNamesAsTheFileSystemComparesThem) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool sameOnWindows;
  } cases[] = {
      {u"C:\\zorn\\Readme.TXT", u"C:\\ZORN\\readme.txt", true},
      {u"\u00e4rger.dll", u"\u00c4RGER.DLL", true},   // Latin-1
      {u"\u03b1\u03b2.ocx", u"\u0391\u0392.OCX", true},  // Greek
      {u"\u0434\u0430.ini", u"\u0414\u0410.INI", true},  // Cyrillic
      {u"\ud55c\uae00.txt", u"\ud55c\uae00.TXT", true},  // Hangul has no case
      {u"a.txt", u"b.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.a));
#ifdef _WIN32
    EXPECT_EQ(FoldedName(c.a) == FoldedName(c.b), c.sameOnWindows);
#else
    EXPECT_EQ(FoldedName(c.a) == FoldedName(c.b), std::u16string(c.a) == c.b);
#endif
  }
}

}  // namespace
}  // namespace zorn::fs::test
