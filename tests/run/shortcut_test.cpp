// Shell links saved on the real desktop folder of the Wine prefix and read back through the
// shell's own link object (IShellLinkW, IPersistFile::Load).
#include <gtest/gtest.h>

#include <filesystem>

#include "ShellLinkReader.h"
#include "run/ShellLink.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A name of the tests' own, so that a real program's shortcut on the desktop is never hit.
constexpr char16_t kLinkName[] = u"zorn_test_shortcut";
// The RUN arguments of the ERP: "RUN" "zorn_ERP10.EXE" and one trailing blank.
constexpr char16_t kRunArguments[] = u"\"RUN\" \"zorn_ERP10.EXE\" ";

std::u16string DesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(::SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE));
  return zorn::sys::U(path);
}

class Shortcut : public testing::Test {
 protected:
  void SetUp() override {
    zorn::test::WriteBytes(program_.Path() / "zorn_Update10.EXE", "MZ");
    fs::remove(linkFile_);
  }
  void TearDown() override { fs::remove(linkFile_); }

  std::u16string Target() const { return program_.Inside("zorn_Update10.EXE"); }

  zorn::test::TempFolder program_;
  const fs::path linkFile_ = fs::path(DesktopFolder()) / (std::u16string(kLinkName) + u".lnk");
};

TEST_F(Shortcut, DesktopShortcutStartsTheUpdaterWithTheRunArgumentsAndItsIcon) {
  zorn::run::CreateDesktopShortcut(nullptr, zorn::run::LinkFolder::ThisUser, kLinkName, Target(),
                                   program_.Folder(), kLinkName, u"", kRunArguments);
  ASSERT_TRUE(fs::exists(linkFile_));
  const ShellLinkContents link = ReadShellLink(linkFile_.u16string());
  EXPECT_EQ(link.target, Target());
  EXPECT_EQ(link.arguments, kRunArguments);
  EXPECT_EQ(link.workingDir, program_.Folder());
  EXPECT_EQ(link.description, kLinkName);
  EXPECT_EQ(link.iconLocation, Target());  // no icon file: the target's own icon
  EXPECT_EQ(link.iconIndex, 0);
  EXPECT_EQ(link.showCommand, SW_SHOWNORMAL);
  EXPECT_EQ(link.showCommandInFile, SW_SHOWNORMAL);
}

TEST_F(Shortcut, AnExistingLinkIsReplaced) {
  zorn::run::CreateDesktopShortcut(nullptr, zorn::run::LinkFolder::ThisUser, u"first", Target(),
                                   program_.Folder(), kLinkName, u"", u"one");
  const std::u16string icon = program_.Inside("setup.ico");
  zorn::run::CreateDesktopShortcut(nullptr, zorn::run::LinkFolder::ThisUser, u"second", Target(),
                                   program_.Folder(), kLinkName, icon, u"two");
  const ShellLinkContents link = ReadShellLink(linkFile_.u16string());
  EXPECT_EQ(link.description, u"second");
  EXPECT_EQ(link.arguments, u"two");
  EXPECT_EQ(link.iconLocation, icon);
}

TEST_F(Shortcut, RecordOfTheLinkIsAppliedAndAnEmptyWorkingFolderBecomesTheTargetsFolder) {
  TShellLinkParams params;
  params.Arguments = kRunArguments;
  params.Description = u"설치 프로그램 ☃";
  params.HotKey = MAKEWORD('Z', HOTKEYF_CONTROL | HOTKEYF_ALT);  // carried, never applied
  params.IconLocation = Target();
  params.IconIndex = 2;
  params.ShowCommand = SW_SHOWMAXIMIZED;
  params.TargetFileName = Target();
  params.WorkingDir = u"";
  params.LinkPath = u"\\";
  params.LinkName = kLinkName;
  params.UseSpecialFolder = 1;
  params.SpecialFolder = CSIDL_DESKTOP;
  ASSERT_TRUE(zorn::run::CreateShellLink(nullptr, params));
  EXPECT_EQ(params.WorkingDir, program_.Folder());  // stored back into the record

  const ShellLinkContents link = ReadShellLink(linkFile_.u16string());
  EXPECT_EQ(link.workingDir, program_.Folder());
  EXPECT_EQ(link.description, u"설치 프로그램 ☃");
  EXPECT_EQ(link.iconIndex, 2);
  EXPECT_EQ(link.showCommandInFile, SW_SHOWMAXIMIZED);  // Wine's link object reports 1
  EXPECT_EQ(link.hotKey, 0);
}

// Without a special folder, or with one that has no path on disk (the computer folder),
// nothing is saved: not on the desktop and not at the root of the current drive.
TEST_F(Shortcut, WithoutASpecialFolderPathNothingIsSaved) {
  const struct {
    std::int32_t useSpecialFolder;
    std::uint16_t specialFolder;
  } cases[] = {{0, CSIDL_DESKTOP}, {1, CSIDL_DRIVES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.specialFolder);
    TShellLinkParams params;
    params.TargetFileName = Target();
    params.LinkPath = u"\\";
    params.LinkName = kLinkName;
    params.UseSpecialFolder = c.useSpecialFolder;
    params.SpecialFolder = c.specialFolder;
    EXPECT_FALSE(zorn::run::CreateShellLink(nullptr, params));
    EXPECT_FALSE(fs::exists(linkFile_));
    EXPECT_FALSE(fs::exists(fs::path(u"\\") / (std::u16string(kLinkName) + u".lnk")));
  }
}

}  // namespace
