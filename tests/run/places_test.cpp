// Where a run puts the program and its downloads, for the places an installer is started
// from: a local disk, a share, a network drive, a removable or read-only medium, a /SOURCE
// folder that is the installer's own.
#include <gtest/gtest.h>

#include <map>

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

}  // namespace
