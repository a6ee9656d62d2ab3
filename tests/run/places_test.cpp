// Where a run puts the program and its downloads, for the places an installer is started
// from: a local disk, a share, a network drive, a removable or read-only medium, a /SOURCE
// folder that is the installer's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "../support/TempFolder.h"

#include "base/utf.h"
#include "run/Places.h"

namespace {

using zorn::run::DriveKind;
using zorn::run::PlaceFacts;

PlaceFacts Facts(std::map<char16_t, DriveKind> kinds, bool writable = true) {
  PlaceFacts facts;
  facts.driveKind = [kinds](const std::u16string& path) {
    if (path.starts_with(u"\\\\")) return DriveKind::Network;
    const auto kind = kinds.find(path.empty() ? u'?' : path[0]);
    return kind == kinds.end() ? DriveKind::Unknown : kind->second;
  };
  facts.writable = [writable](const std::u16string&) { return writable; };
  facts.systemRoot = u"C:\\";
  facts.commonData = u"C:\\ProgramData";
  return facts;
}

const std::map<char16_t, DriveKind> kDrives = {{u'C', DriveKind::LocalFixed},
                                               {u'D', DriveKind::LocalFixed},
                                               {u'N', DriveKind::Network},
                                               {u'E', DriveKind::Removable},
                                               {u'R', DriveKind::ReadOnly}};

TEST(Places, InstallRootIsTheInstallersLocalFixedDriveOrElseTheSystemDrive) {
  struct {
    std::u16string exeDir, given, root;
  } cases[] = {
      {u"D:\\setup\\", u"", u"D:\\"},
      {u"d:\\setup\\", u"", u"D:\\"},
      {u"N:\\deploy\\", u"", u"C:\\"},             // a network drive
      {u"\\\\srv\\share\\setup\\", u"", u"C:\\"},  // a share
      {u"E:\\", u"", u"C:\\"},                     // a removable medium
      {u"R:\\setup\\", u"", u"C:\\"},              // a read-only medium
      {u"N:\\deploy\\", u"D:\\", u"D:\\"},         // /ROOT wins
      {u"C:\\setup\\", u"E:\\apps", u"E:\\apps\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.exeDir + u" " + c.given));
    EXPECT_EQ(zorn::run::ChooseInstallRoot(c.exeDir, c.given, Facts(kDrives)), c.root);
  }
}

TEST(Places, WorkFolderIsTheInstallersOwnOnlyWhenLocalWritableAndNotTheSource) {
  const std::u16string common = u"C:\\ProgramData\\Tamsel\\Setup\\";
  struct {
    std::u16string exeDir, source;
    bool writable;
    std::u16string work;
  } cases[] = {
      {u"D:\\setup\\", u"", true, u"D:\\setup\\"},
      {u"D:\\setup", u"", true, u"D:\\setup\\"},
      {u"D:\\setup\\", u"", false, common},             // read-only folder
      {u"N:\\deploy\\", u"", true, common},             // network drive
      {u"\\\\srv\\share\\setup\\", u"", true, common},  // share
      {u"E:\\setup\\", u"", true, common},              // removable
      {u"D:\\setup\\", u"d:\\SETUP", true, common},     // /SOURCE is the installer's folder
      {u"D:\\setup\\", u"D:/setup/", true, common},
      {u"D:\\setup\\", u"D:\\layout\\", true, u"D:\\setup\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.exeDir + u" " + c.source));
    EXPECT_EQ(zorn::run::ChooseWorkFolder(c.exeDir, c.source, Facts(kDrives, c.writable)), c.work);
  }
}

// An elevated run unpacks and registers what its work folder holds: the installer's own
// folder only when nobody but administrators may change it (its security says so, not a
// write probe; a user's Downloads folder is writable by that user).
TEST(Places, AnElevatedRunsWorkFolderIsOneOnlyAdministratorsMayChange) {
  const std::u16string common = u"C:\\ProgramData\\Tamsel\\Setup\\";
  for (const bool adminsOnly : {true, false}) {
    PlaceFacts facts = Facts(kDrives);
    facts.elevated = true;
    facts.adminsOnly = [adminsOnly](const std::u16string&) { return adminsOnly; };
    EXPECT_EQ(zorn::run::ChooseWorkFolder(u"D:\\setup\\", u"", facts),
              adminsOnly ? u"D:\\setup\\" : common);
    facts.elevated = false;  // a user's run keeps a folder its user may write
    EXPECT_EQ(zorn::run::ChooseWorkFolder(u"D:\\setup\\", u"", facts), u"D:\\setup\\");
  }
}

// The deployment file names the services and the release key the run trusts: an elevated run
// reads it only where administrators alone may change both the file and its folder.
TEST(Places, AnElevatedRunReadsTheDeploymentFileOnlyWhereOnlyAdministratorsMayChangeIt) {
  const std::u16string file = u"D:\\setup\\zorn_Deploy.ini";
  const struct {
    bool elevated, folderAdminsOnly, fileAdminsOnly, read;
  } cases[] = {
      {false, false, false, true},  // a user's run: its user's own settings
      {true, true, true, true},
      {true, false, true, false},   // a folder users may write: the file could be swapped
      {true, true, false, false},   // a file users may write
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elevated << c.folderAdminsOnly << c.fileAdminsOnly);
    PlaceFacts facts = Facts(kDrives);
    facts.elevated = c.elevated;
    facts.adminsOnly = [&c, &file](const std::u16string& path) {
      EXPECT_TRUE(path == file || path == u"D:\\setup\\") << zorn::Utf16ToUtf8(path);
      return path == file ? c.fileAdminsOnly : c.folderAdminsOnly;
    };
    const std::u16string refusal = zorn::run::DeploymentFileRefusal(file, facts);
    EXPECT_EQ(refusal.empty(), c.read);
    if (!c.read) {
      EXPECT_TRUE(refusal.starts_with(u"the deployment file D:\\setup\\zorn_Deploy.ini is not read: "))
          << zorn::Utf16ToUtf8(refusal);
    }
  }
}

// The machine's work folder for an elevated run: a "Tamsel" folder that somebody else made
// first (or one whose list lets others write) keeps its files under another name, and the
// run's folder is made anew for administrators only. The security is the test's answer.
TEST(Places, TheMachinesWorkFolderIsMadeAnewWhenSomebodyElseMadeIt) {
  namespace stdfs = std::filesystem;
  zorn::test::TempFolder temp;
  const stdfs::path data = temp.Path() / "ProgramData";
  stdfs::create_directories(data / "Tamsel" / "Setup");
  std::ofstream(data / "Tamsel" / "Setup" / "zorn_System10.Zip") << "planted";
  // The test's security: a folder holding "foreign" is somebody else's, any other one the
  // administrators' (as the folders the run makes are).
  std::ofstream(data / "Tamsel" / "foreign") << "a user made it";
  std::ofstream(data / "Tamsel" / "Setup" / "foreign") << "a user made it";
  const zorn::fs::SecurityAnswer security =
      [](const std::u16string& folder) -> std::optional<zorn::fs::FolderSecurity> {
    std::u16string native = folder;
#ifndef _WIN32
    for (char16_t& c : native) c = c == u'\\' ? u'/' : c;
#endif
    const stdfs::path path(native);
    if (!stdfs::is_directory(path)) return std::nullopt;
    if (stdfs::exists(path / "foreign")) return zorn::fs::FolderSecurity{false, true};
    return zorn::fs::FolderSecurity{true, false};
  };
  PlaceFacts facts = Facts(kDrives);
  facts.commonData = data.u16string();
  facts.elevated = true;
  facts.adminsOnly = [](const std::u16string&) { return false; };
  const std::u16string work = zorn::run::PrepareWorkFolder(u"D:\\setup\\", u"", facts, security);
  EXPECT_EQ(work, data.u16string() + u"\\Tamsel\\Setup\\");
  EXPECT_TRUE(stdfs::is_empty(data / "Tamsel" / "Setup"));
  std::vector<stdfs::path> aside;
  for (const auto& entry : stdfs::directory_iterator(data)) {
    if (entry.path().filename() != "Tamsel") aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("Tamsel.untrusted-"));
  EXPECT_TRUE(stdfs::exists(aside[0] / "Setup" / "zorn_System10.Zip"));  // kept, not used

  // Now the administrators' own: the next run uses it as it is.
  std::ofstream(data / "Tamsel" / "Setup" / "kept.part") << "resumable";
  EXPECT_EQ(zorn::run::PrepareWorkFolder(u"D:\\setup\\", u"", facts, security), work);
  EXPECT_TRUE(stdfs::exists(data / "Tamsel" / "Setup" / "kept.part"));
}

}  // namespace
