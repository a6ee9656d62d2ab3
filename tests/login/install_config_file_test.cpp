// The install configuration file as the private-profile API writes it (under Wine, code
// page 949), the program folder and the process Path.
#include <gtest/gtest.h>

#include "../support/TempFolder.h"
#include "DemoConfig.h"
#include "base/Error.h"
#include "login/InstallConfigFile.h"
#include "sys/win.h"

namespace {

using namespace zorn::login;

// Writes the configuration into a temporary folder and compares raw bytes, so that key order, line
// ends and code page count as much as the values. WriteInstallConfig takes the connection values
// from the global settings, which SetDemoSettings fills, and only the caption and the INOUT text
// from the inputs. WriteProgramExec adds the executable in a separate, later step. Members are
// built in declaration order, so temp must stay above ini.
class InstallConfigFile : public ::testing::Test {
 protected:
  zorn::test::SettingsGuard guard;
  zorn::test::TempFolder temp;
  std::u16string ini = temp.Folder() + u"zorn_Update.ini";
  ConfigInputs inputs{zorn::test::kDemoVendorCaption, u"외부"};
  std::string Bytes() { return zorn::test::ReadBytes(temp.Path() / "zorn_Update.ini"); }
};

TEST_F(InstallConfigFile, TwentyFiveKeysInOrderThenTheExecutable) {
  // The expected Korean bytes are those of code page 949; under another one the comparison would
  // fail for that reason alone.
  ASSERT_EQ(::GetACP(), 949u);
  zorn::test::SetDemoSettings();
  WriteInstallConfig(ini, 0, inputs);
  EXPECT_EQ(Bytes(), "[CONFIG]\r\n" + zorn::test::kDemoConfigKeys);
  WriteProgramExec(ini, 0);
  EXPECT_EQ(Bytes(), "[CONFIG]\r\n" + zorn::test::kDemoConfigKeys + "FTP_EXEC=zorn_ERP10.EXE\r\n");
}

TEST_F(InstallConfigFile, CtiWritesItsOwnSectionAndTheExecutableUnderConfig) {
  zorn::test::SetDemoSettings();
  WriteInstallConfig(ini, 3, inputs);
  EXPECT_EQ(Bytes(), "[CTI_CONFIG]\r\n" + zorn::test::kDemoConfigKeys);  // declined: no FTP_EXEC
  WriteProgramExec(ini, 3);
  const std::string bytes = Bytes();
  // Only the start and the end are compared, which leaves open what separates the two sections.
  EXPECT_TRUE(bytes.starts_with("[CTI_CONFIG]\r\n" + zorn::test::kDemoConfigKeys)) << bytes;
  EXPECT_TRUE(bytes.ends_with("\r\n[CONFIG]\r\nFTP_EXEC=zorn_Cti10.exe\r\n")) << bytes;
}

TEST_F(InstallConfigFile, RewrittenKeysKeepTheirPlaceAndEmptySettingsStayKeys) {
  zorn::test::SetDemoSettings();
  WriteInstallConfig(ini, 4, inputs);
  WriteProgramExec(ini, 4);
  // With the settings emptied, the second write must replace the old values by empty ones.
  // FTP_EXEC stays, because WriteInstallConfig does not touch it.
  zorn::test::ResetLoginSettings();
  WriteInstallConfig(ini, 4, {u"", u"내부"});
  const std::string bytes = Bytes();
  EXPECT_TRUE(bytes.starts_with("[CONFIG]\r\nVENDOR=\r\nDBINIP=\r\n")) << bytes;
  EXPECT_TRUE(bytes.ends_with("INOUT=\xB3\xBB\xBA\xCE\r\nVENDERCD=\r\nFTP_EXEC=zorn_Ets9.exe\r\n"))
      << bytes;
}

TEST_F(InstallConfigFile, OtherIndexesWriteNothing) {
  // 5 and -1 lie just outside the valid indexes 0 to 4.
  WriteInstallConfig(ini, 5, inputs);
  WriteProgramExec(ini, -1);
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / "zorn_Update.ini"));
}

TEST_F(InstallConfigFile, MissingFolderRaisesUnableToWrite) {
  // The subfolder is not created first, and the writer does not create it either.
  const std::u16string missing = temp.Folder() + u"zorn_ERP10\\zorn_Update.ini";
  try {
    WriteInstallConfig(missing, 0, inputs);
    FAIL() << "no error";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message(), u"Unable to write to " + missing);
  }
}

TEST_F(InstallConfigFile, FolderWithParentsAndTheProcessPath) {
  const std::u16string folder = temp.Folder() + u"zorn_ERP10\\Modules\\";
  CreateFolderPath(folder);
  CreateFolderPath(folder);  // existing folders are fine
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "zorn_ERP10" / "Modules"));

  // 32767 characters is the limit for an environment variable, so the whole Path fits. It is put
  // back below because the change holds for the whole test process.
  wchar_t saved[32767];
  ::GetEnvironmentVariableW(L"PATH", saved, 32767);
  // The folder replaces the Path; nothing of the old value is kept.
  SetProcessPath(folder);
  wchar_t now[32767];
  ::GetEnvironmentVariableW(L"PATH", now, 32767);
  EXPECT_EQ(zorn::sys::U(now), folder);
  ::SetEnvironmentVariableW(L"PATH", saved);
}

}  // namespace
