// The installed-release record in the real registry (under Wine): per program, the highest
// release installed, a damaged value read as none and replaced by the next record.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "install/Downgrade.h"
#include "install/InstalledRelease.h"
#include "settings/CM_GVar.h"
#include "sys/win.h"
#include "util/Stores.h"

namespace zorn::install {
namespace {

// The suite's key moved to a key of the test's own, removed afterwards.
class InstalledReleaseTest : public ::testing::Test {
 protected:
  InstalledReleaseTest() : saved_(gs_RegKey) {
    gs_RegKey = u"Software\\Tamsel\\zorn_test_installed_release";
    RemoveKeys();
  }
  ~InstalledReleaseTest() override {
    RemoveKeys();
    gs_RegKey = saved_;
  }
  static void RemoveKeys() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) ::RegDeleteTreeW(root, sys::WP(gs_RegKey));
  }

 private:
  std::u16string saved_;
};

TEST_F(InstalledReleaseTest, KeepsTheHighestReleasePerProgram) {
  EXPECT_EQ(InstalledReleaseValueName(0), u"InstalledRelease_ERP");
  EXPECT_EQ(InstalledReleaseValueName(3), u"InstalledRelease_CTI");
  EXPECT_EQ(InstalledReleaseValueName(5), u"");
  EXPECT_EQ(ReadInstalledRelease(0), std::nullopt);  // no key at all yet

  RecordInstalledRelease(0, 7, RecordScope::User);
  RecordInstalledRelease(1, 3, RecordScope::User);
  RecordInstalledRelease(0, std::nullopt, RecordScope::User);  // an unnumbered one: nothing
  EXPECT_EQ(ReadInstalledRelease(0), 7u);
  EXPECT_EQ(ReadInstalledRelease(1), 3u);
  EXPECT_EQ(util::ReadRegString(u"InstalledRelease_ERP", u"", u"", false, gs_RegKey), u"7");

  RecordInstalledRelease(0, 5);  // an older release allowed by the operator
  EXPECT_EQ(ReadInstalledRelease(0), 7u);
  EXPECT_TRUE(DowngradeDecision(5, ReadInstalledRelease(0)).Older());
  RecordInstalledRelease(0, 9);
  EXPECT_EQ(ReadInstalledRelease(0), 9u);
}

TEST_F(InstalledReleaseTest, TheMachinesRecordAndTheUsersCountTheHigher) {
  RecordInstalledRelease(0, 7, RecordScope::Machine);  // an elevated run's installation
  EXPECT_EQ(util::ReadRegString(u"InstalledRelease_ERP", u"", u"", true, gs_RegKey), u"7");
  EXPECT_EQ(util::ReadRegString(u"InstalledRelease_ERP", u"", u"", false, gs_RegKey), u"");
  EXPECT_EQ(ReadInstalledRelease(0), 7u);  // seen by a run of any user
  // A user's run under the machine's number records nothing lower than what it read.
  RecordInstalledRelease(0, 5, RecordScope::User);
  EXPECT_EQ(ReadInstalledRelease(0), 7u);
  RecordInstalledRelease(0, 9, RecordScope::User);
  EXPECT_EQ(ReadInstalledRelease(0), 9u);
  EXPECT_EQ(util::ReadRegString(u"InstalledRelease_ERP", u"", u"", true, gs_RegKey), u"7");
}

TEST_F(InstalledReleaseTest, ADamagedRecordCountsAsNoneAndIsReplaced) {
  util::WriteRegString(u"InstalledRelease_POS", u"seven", gs_RegKey, false);
  EXPECT_EQ(ReadInstalledRelease(1), std::nullopt);
  RecordInstalledRelease(1, 4);
  EXPECT_EQ(ReadInstalledRelease(1), 4u);

  // A value of another type (a number written by hand as a DWORD).
  sys::unique_hkey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, sys::WP(gs_RegKey), 0, KEY_SET_VALUE, key.put()),
            ERROR_SUCCESS);
  const DWORD number = 12;
  ASSERT_EQ(::RegSetValueExW(key.get(), L"InstalledRelease_SCM", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadInstalledRelease(2), std::nullopt);
  RecordInstalledRelease(2, 2);
  EXPECT_EQ(ReadInstalledRelease(2), 2u);
}

}  // namespace
}  // namespace zorn::install
