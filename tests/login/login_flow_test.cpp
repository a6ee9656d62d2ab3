// The login road without the window: ask the demo service, decode, assign, check, write
// the install configuration file (under Wine).
#include <gtest/gtest.h>

#include "../support/CustInfoService.h"
#include "../support/TempFolder.h"
#include "DemoConfig.h"
#include "base/Error.h"
#include "login/CustInfoReply.h"
#include "login/CustInfoRequest.h"
#include "login/InstallConfigFile.h"
#include "login/LoginMessages.h"
#include "net/http/HttpGet.h"

namespace {

using namespace zorn::login;

// Drives the login functions against the running demo service and reduces their results to one
// Outcome. Verify fetches the reply, decodes it and splits it into items; unusable items end as
// NotVerified. Otherwise ApplyCustInfoReply assigns the global settings and CheckCustInfo compares
// the record with the password. The tests then look at the outcome, the record, the settings or
// the configuration file written from them. Without a service address they are skipped.
enum class Outcome { NotVerified, Accepted, PasswordMismatch, VersionMismatch };

class LoginFlow : public ::testing::Test {
 protected:
  zorn::test::SettingsGuard guard;
  std::u16string base = zorn::test::CustInfoBase();
  void SetUp() override {
    if (base.empty()) GTEST_SKIP() << "the demo customer-information service is not running";
  }
  // What btn_LoginClick does from the request to the verdict.
  Outcome Verify(const std::u16string& id, const std::u16string& password,
                 CustInfoRecord* record = nullptr) {
    // Stays empty when the request fails, so a failure takes the same road as a bad reply and ends
    // as NotVerified, with its text in lastError.
    std::u16string body;
    try {
      body = zorn::net::HttpGetText(CustInfoUrl(base, id));
    } catch (const zorn::Error& e) {
      lastError = MsgGetError(e.Message());
    }
    const auto items = SplitReplyItems(DecodeBase64Utf8(body));
    if (!IsUsableReply(items)) return Outcome::NotVerified;
    // The settings are assigned before the password is checked, so a mismatch leaves this
    // customer's values in the globals until the guard clears them.
    const CustInfoRecord applied = ApplyCustInfoReply(items);
    // Filled only for a usable reply; after NotVerified the caller's record is unchanged.
    if (record) *record = applied;
    switch (CheckCustInfo(applied, password)) {
      case Verdict::Accepted: return Outcome::Accepted;
      case Verdict::PasswordMismatch: return Outcome::PasswordMismatch;
      case Verdict::VersionMismatch: return Outcome::VersionMismatch;
    }
    // Every case above returns, so this is reached only by a value outside the enumeration.
    return Outcome::NotVerified;
  }
  std::u16string lastError;
};

TEST_F(LoginFlow, EveryDemoCustomerGetsItsVerdict) {
  struct {
    // Passwords are compared with their case: Demo1234 is accepted for DEMO, demo1234 is not.
    std::u16string id, password;
    Outcome outcome;
  } cases[] = {
      {u"DEMO", u"Demo1234", Outcome::Accepted},
      {u"DEMO", u"demo1234", Outcome::PasswordMismatch},
      {u"관리자 1", u"Admin1234", Outcome::Accepted},  // the Korean ID arrived intact
      {u"OLDVER", u"Old1234", Outcome::VersionMismatch},
      {u"NOVER", u"NoVer1234", Outcome::VersionMismatch},
      {u"BLANKVER", u"Blank1234", Outcome::VersionMismatch},
      {u"MISSING", u"Missing1", Outcome::Accepted},
      {u"ODD", u"Odd=1 2 ", Outcome::Accepted},
      {u"ONEITEM", u"One1234", Outcome::NotVerified},
      {u"NOBODY", u"x", Outcome::NotVerified},
      {u"BROKEN", u"x", Outcome::NotVerified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.id));
    EXPECT_EQ(Verify(c.id, c.password), c.outcome);
  }
  // A later success does not clear lastError, so it still holds the text of the last request that
  // failed in the loop.
  EXPECT_EQ(lastError, u"get error:HTTP/1.1 500 Internal Server Error");
}

TEST_F(LoginFlow, OddValuesArriveAsTheReplyFormatSays) {
  CustInfoRecord record;
  ASSERT_EQ(Verify(u"ODD", u"Odd=1 2 ", &record), Outcome::Accepted);
  // The bar and the quotes inside the value survive the splitting into items.
  EXPECT_EQ(record.vendorNm, u"A|B \"상사\"");
  EXPECT_EQ(gs_DbOutIp, u"203.0.113.7");
  EXPECT_EQ(gs_DbOutPort, u"1521");
  EXPECT_EQ(gs_DbNewPort, u"");
  EXPECT_EQ(gs_DbUser, u"SVCONLY");
  EXPECT_EQ(gs_FtpOutIp, u"ftp.example.com");
  EXPECT_EQ(gs_FtpPort, u"21");
  EXPECT_EQ(gs_FtpInIp, u"10.1.2.3");
  // Blanks around a value belong to it and are not trimmed.
  EXPECT_EQ(gs_FtpUser, u" user ");
}

TEST_F(LoginFlow, GarbageIsRefused) {
  // Any refusal will do; the test does not fix the step that makes it.
  EXPECT_NE(Verify(u"GARBAGE", u"x"), Outcome::Accepted);
}

TEST_F(LoginFlow, VerifiedDemoCustomerGetsItsConfigurationFile) {
  CustInfoRecord record;
  ASSERT_EQ(Verify(u"DEMO", u"Demo1234", &record), Outcome::Accepted);
  const std::u16string caption = VendorCaption(record.vendorCd, u"DEMO", record.vendorNm);
  EXPECT_EQ(caption, zorn::test::kDemoVendorCaption);
  zorn::test::TempFolder temp;
  const std::u16string ini = temp.Folder() + u"zorn_Update.ini";
  // The connection values come from the globals that Verify assigned. Matching the bytes expected
  // after SetDemoSettings therefore shows that the reply was decoded into the same settings.
  WriteInstallConfig(ini, 0, {caption, u"외부"});
  WriteProgramExec(ini, 0);
  EXPECT_EQ(zorn::test::ReadBytes(temp.Path() / "zorn_Update.ini"),
            "[CONFIG]\r\n" + zorn::test::kDemoConfigKeys + "FTP_EXEC=zorn_ERP10.EXE\r\n");
}

}  // namespace
