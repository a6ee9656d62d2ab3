// The program table, the folders of a selection and the connection keys' values.
#include <gtest/gtest.h>

#include "SettingsGuard.h"
#include "base/utf.h"
#include "login/InstallConfig.h"
#include "login/Programs.h"
#include "util/Scramble.h"

namespace {

using namespace zorn::login;

// Checks the fixed program table and what is worked out from it and from the global settings.
// FixProgramFolders turns gs_ExeDir and a program index into three globals: the drive root, the
// program folder and the modules folder. InstallConfigPath then names the file in that program
// folder. ConnectionKeys gives the ordered list of keys and values that the configuration file
// holds. Tests that change globals hold a SettingsGuard, so they start from cleared settings.
TEST(ProgramsTest, FoldersExecutablesAndSections) {
  struct {
    int index;
    std::u16string folder, exe, prefix;
  } cases[] = {
      {0, u"zorn_ERP10\\", u"zorn_ERP10.EXE", u""}, {1, u"zorn_ERP10\\", u"zorn_POS10.EXE", u""},
      {2, u"zorn_ERP10\\", u"zorn_SCM10.EXE", u""}, {3, u"zorn_CTI10\\", u"zorn_Cti10.exe", u"CTI_"},
      {4, u"zorn_ETS9\\", u"zorn_Ets9.exe", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const ProgramInfo* program = ProgramOf(c.index);
    // Must stop the test here, because the lines below dereference the pointer.
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->folder, c.folder);
    EXPECT_EQ(program->exe, c.exe);
    // The prefix goes before CONFIG in the section name: CTI_ gives [CTI_CONFIG], an empty one
    // [CONFIG].
    EXPECT_EQ(program->sectionPrefix, c.prefix);
  }
  EXPECT_EQ(ProgramOf(0)->question, u"본사ERP10 프로그램을 설치 하시겠습니까?");
  EXPECT_EQ(ProgramOf(3)->question, u"CTI10 프로그램을 설치 하시겠습니까?");
  // An index outside 0 to 4 gives null, so a caller must test the result before using it.
  EXPECT_EQ(ProgramOf(-1), nullptr);
  EXPECT_EQ(ProgramOf(5), nullptr);
}

TEST(ProgramsTest, DriveOfPath) {
  struct {
    std::u16string path, drive;
  } cases[] = {
      {u"D:\\setup\\", u"D:"},
      {u"e:\\", u"e:"},
      {u"\\\\server\\share\\setup\\", u"\\\\server\\share"},
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"\\\\server", u"\\\\server"},
      {u"setup\\", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.path));
    EXPECT_EQ(DriveOf(c.path), c.drive);
  }
}

TEST(ProgramsTest, FoldersGoOnTheInstallersDrive) {
  zorn::test::SettingsGuard guard;
  struct {
    std::u16string exeDir;
    int index;
    std::u16string root, program, modules;
  } cases[] = {
      {u"E:\\setup\\", 2, u"E:\\", u"E:\\zorn_ERP10\\", u"E:\\zorn_ERP10\\Modules\\"},
      {u"\\\\srv\\share\\setup\\", 3, u"\\\\srv\\share\\", u"\\\\srv\\share\\zorn_CTI10\\",
       u"\\\\srv\\share\\zorn_CTI10\\Modules\\"},
      {u"C:\\", 4, u"C:\\", u"C:\\zorn_ETS9\\", u"C:\\zorn_ETS9\\Modules\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.exeDir));
    gs_ExeDir = c.exeDir;
    EXPECT_TRUE(FixProgramFolders(c.index));
    EXPECT_EQ(cs_DriveRoot, c.root);
    EXPECT_EQ(gs_ProgramDir, c.program);
    EXPECT_EQ(gs_ModulesDir, c.modules);
    EXPECT_EQ(InstallConfigPath(), c.program + u"zorn_Update.ini");
  }
  // Another index moves the drive root only.
  gs_ExeDir = u"F:\\x\\";
  EXPECT_FALSE(FixProgramFolders(9));
  EXPECT_EQ(cs_DriveRoot, u"F:\\");
  // Still the folder from the last row of the table. After a false result the root and the program
  // folder may belong to different drives, so the return value must be heeded.
  EXPECT_EQ(gs_ProgramDir, u"C:\\zorn_ETS9\\");
}

TEST(ConnectionKeysTest, OrderPlainAndScrambledValues) {
  zorn::test::SettingsGuard guard;
  gs_DbInIp = u"192.168.10.5";
  gs_DbPw = u"   ";  // blank: the key is written with an empty value
  gs_VendorCd = u"T0001";
  const auto keys = ConnectionKeys({u"[T0001/DEMO] 탐셀상사", u"외부"});
  std::vector<std::u16string> names;
  for (const auto& entry : keys) names.push_back(entry.key);
  // The whole list is compared because the file is written in this order, and the index checks
  // below depend on it.
  EXPECT_EQ(names, (std::vector<std::u16string>{
                       u"VENDOR",    u"DBINIP",   u"DBOUTIP",      u"DBNEWIP",    u"DBREALIP",
                       u"DBINPORT",  u"DBOUTPORT", u"DBNEWPORT",   u"DBINSID",    u"DBOUTSID",
                       u"DBNEWSID",  u"DBUSER",   u"DBPW",         u"FTPINIP",    u"FTPOUTIP",
                       u"FTPPORT",   u"FTPUSER",  u"FTPPASS",      u"FTPADMIN",   u"FTPADMINPASS",
                       u"FTPPASSIVE", u"WEBINADDR", u"WEBOUTADDR", u"INOUT",      u"VENDERCD"}));
  // The caption and the INOUT text come from the inputs and stay plain, while the settings are
  // scrambled: T0001 becomes 27E9E78F8F.
  EXPECT_EQ(keys[0].value, u"[T0001/DEMO] 탐셀상사");
  EXPECT_EQ(keys[1].value, u"42A7DAF5D772151E612827F5");
  EXPECT_EQ(keys[12].value, u"");
  // Cleared by the guard and not set since: an empty setting gives an empty value, yet keeps its
  // key.
  EXPECT_EQ(keys[2].value, u"");
  EXPECT_EQ(keys[20].value, u"27ABACA3");  // "True" for the setting, whatever the check box
  EXPECT_EQ(keys[23].value, u"외부");
  EXPECT_EQ(keys[24].value, u"27E9E78F8F");
  gb_FtpPassive = false;
  // The flag is scrambled as the word True or False, here with empty inputs, which do not affect
  // it.
  EXPECT_EQ(ConnectionKeys({})[20].value, zorn::util::ScrambleText(u"False", gw_ScrambleKey));
}

}  // namespace
