// Font installation in the Wine prefix: the machine's Fonts folder and table where the
// process may write that table (Wine's always may), the current user's fonts where it may
// not and the system keeps them, and nothing at all, with the reason, where it would not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <shlobj.h>

#include "install/Fonts.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using zorn::install::FontSystem;
using zorn::sys::U;

constexpr wchar_t kFontTable[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const wchar_t* kFaceValues[] = {L"NanumGothic (TrueType)", L"NanumGothic Bold (TrueType)",
                                          L"NanumGothic ExtraBold (TrueType)"};
constexpr const char* kSources[] = {"NanumGothic.ttf", "NanumGothicBold.ttf",
                                    "NanumGothicExtraBold.ttf"};

std::u16string TableValue(HKEY root, const wchar_t* name) {
  wchar_t text[1024] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  if (::RegGetValueW(root, kFontTable, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return {};
  return U(text);
}

fs::path KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
  return fs::path(path);
}

// Every face vouched for.
bool Any(const std::u16string&, const std::string&) { return true; }

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The machine's table closed to the process; the current user's fonts kept or not.
FontSystem UserOnly(bool kept) {
  return {[] { return zorn::sys::unique_hkey(); }, [kept] { return kept; }};
}

class Fonts : public testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < std::size(kSources); ++i)
      fs::copy_file(fs::path(ZORN_FONT_DIR) / kSources[i],
                    modules_.Path() / fs::path(zorn::install::kFontFiles[i]));
    RemoveInstalled();
  }
  void TearDown() override { RemoveInstalled(); }

  // What an installation leaves: the values of both tables and the files of both folders.
  void RemoveInstalled() {
    for (const wchar_t* value : kFaceValues) {
      ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kFontTable, value);
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kFontTable, value);
    }
    for (const fs::path& folder : {MachineFolder(), UserFolder()}) {
      for (const char16_t* file : zorn::install::kFontFiles) {
        ::RemoveFontResourceW((folder / fs::path(file)).c_str());
        std::error_code ignored;
        fs::remove(folder / fs::path(file), ignored);
      }
    }
  }
  static fs::path MachineFolder() { return KnownFolder(CSIDL_FONTS); }
  static fs::path UserFolder() {
    return KnownFolder(CSIDL_LOCAL_APPDATA) / "Microsoft" / "Windows" / "Fonts";
  }

  zorn::test::TempFolder modules_;
};

TEST_F(Fonts, TheMachinesFontsWhereTheProcessMayWriteTheMachinesTable) {
  const auto result = zorn::install::InstallFonts(modules_.Folder(), Any);
  ASSERT_EQ(result.installed.size(), 3u);
  EXPECT_FALSE(result.needsAdministrator);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(fs::exists(MachineFolder() / fs::path(zorn::install::kFontFiles[i])));
    EXPECT_EQ(TableValue(HKEY_LOCAL_MACHINE, kFaceValues[i]), zorn::install::kFontFiles[i]);
    EXPECT_EQ(TableValue(HKEY_CURRENT_USER, kFaceValues[i]), u"");
  }
}

TEST_F(Fonts, TheCurrentUsersFontsWhereTheMachinesTableIsClosedAndTheSystemKeepsThem) {
  const auto result = zorn::install::InstallFonts(modules_.Folder(), Any, UserOnly(true));
  ASSERT_EQ(result.installed.size(), 3u);
  EXPECT_FALSE(result.needsAdministrator);
  for (size_t i = 0; i < 3; ++i) {
    const fs::path file = UserFolder() / fs::path(zorn::install::kFontFiles[i]);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::path(result.installed[i]), file);
    // The user's table holds the full path (the machine's holds bare names).
    EXPECT_TRUE(fs::equivalent(fs::path(TableValue(HKEY_CURRENT_USER, kFaceValues[i])), file));
    EXPECT_EQ(TableValue(HKEY_LOCAL_MACHINE, kFaceValues[i]), u"");
  }
}

// Before Windows 10 version 1809 fonts of the current user vanish at the next logon: none
// are installed, and the result says that an administrator must install them.
TEST_F(Fonts, NothingWhereOnlyAnAdministratorCouldInstallFontsThatLast) {
  const auto result = zorn::install::InstallFonts(modules_.Folder(), Any, UserOnly(false));
  EXPECT_TRUE(result.installed.empty());
  EXPECT_TRUE(result.needsAdministrator);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(fs::exists(UserFolder() / fs::path(zorn::install::kFontFiles[i])));
    EXPECT_EQ(TableValue(HKEY_CURRENT_USER, kFaceValues[i]), u"");
  }
  // No faces to install: nothing to say either.
  zorn::test::TempFolder empty;
  EXPECT_FALSE(zorn::install::InstallFonts(empty.Folder(), Any, UserOnly(false)).needsAdministrator);
}

// A face whose bytes the run did not bring (another program's, or a user's, put in the
// modules folder) goes nowhere; the others do, with the very bytes that were vouched for.
TEST_F(Fonts, OnlyVouchedFacesAreInstalled) {
  const fs::path planted = modules_.Path() / fs::path(zorn::install::kFontFiles[1]);
  fs::copy_file(fs::path(ZORN_FONT_DIR) / kSources[0], planted,
                fs::copy_options::overwrite_existing);
  std::vector<std::string> seen;
  const auto result = zorn::install::InstallFonts(
      modules_.Folder(), [&](const std::u16string& path, const std::string& bytes) {
        const size_t i = seen.size();
        seen.push_back(bytes);
        return fs::path(path) == modules_.Path() / fs::path(zorn::install::kFontFiles[i]) &&
               bytes == Bytes(fs::path(ZORN_FONT_DIR) / kSources[i]);
      });
  ASSERT_EQ(seen.size(), 3u);
  ASSERT_EQ(result.refused.size(), 1u);
  EXPECT_EQ(fs::path(result.refused[0]), planted);
  ASSERT_EQ(result.installed.size(), 2u);
  EXPECT_FALSE(fs::exists(MachineFolder() / fs::path(zorn::install::kFontFiles[1])));
  EXPECT_EQ(TableValue(HKEY_LOCAL_MACHINE, kFaceValues[1]), u"");
  for (size_t i : {0u, 2u})
    EXPECT_EQ(Bytes(MachineFolder() / fs::path(zorn::install::kFontFiles[i])), seen[i]);
}

}  // namespace
