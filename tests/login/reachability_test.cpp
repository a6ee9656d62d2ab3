// The reachability pass against real sockets: 127.0.0.1 listens, 127.0.0.2 and 127.0.0.3
// refuse (nothing is bound to them).
#include <gtest/gtest.h>

#include "../support/Listener.h"
#include "SettingsGuard.h"
#include "base/utf.h"
#include "login/Reachability.h"
#include "util/FtpRoutines.h"

namespace {

using namespace zorn::login;

// Runs CheckSite against loopback addresses and checks which ones it tries, what it logs and which
// address it leaves in gs_FtpServer. The fixture's Env passes in the real EchoTest, wrapped so
// that each call is recorded, together with a log and a site name held by the fixture. The flag
// given to CheckSite picks the first address, external for false and internal for true. A failed
// first attempt is followed by a second one, whose address depends on the local address.
TEST(DottedPrefixTest, FirstThreeDotTerminatedGroups) {
  // The prefix runs up to and including the third dot, or the last one if there are fewer:
  // 1.2.3.4.5 gives 1.2.3. and a.b gives a. while host gives nothing. It works on text alone, so
  // host names are cut the same way.
  struct {
    std::u16string address, prefix;
  } cases[] = {
      {u"192.168.10.5", u"192.168.10."}, {u"192.168.10.77", u"192.168.10."},
      {u"a.b", u"a."},                   {u"host", u""},
      {u"", u""},                        {u"1.2.3.4.5", u"1.2.3."},
      {u"..", u".."},                    {u"ftp.example.com", u"ftp.example."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.address));
    EXPECT_EQ(DottedPrefix(c.address), c.prefix);
  }
}

// A pass with the real connect test; records the tests made and the log lines.
class SitePassTest : public ::testing::Test {
 protected:
  zorn::test::SettingsGuard guard;
  zorn::test::Listener listener;
  std::u16string port = zorn::U16(std::to_string(listener.port()));
  std::vector<std::u16string> tested;
  std::vector<std::u16string> log;
  std::u16string site = u"본사";

  SiteCheckEnv Env() {
    // The three callbacks are the connect test, the log and the site name, in that order. They
    // capture this, so the result must not outlive the fixture. EchoTest logs its own error to the
    // same list as the pass, which is why each failed attempt leaves two lines.
    return {[this](const std::u16string& address, int p) {
              tested.push_back(address + u":" + zorn::U16(std::to_string(p)));
              return EchoTest(address, p, [this](const std::u16string& line) {
                log.push_back(line);
              });
            },
            [this](const std::u16string& line) { log.push_back(line); },
            [this] { return site; }};
  }
};

TEST_F(SitePassTest, ExternalAnswersAtOnce) {
  gs_FtpOutIp = u"127.0.0.1";
  gs_FtpInIp = u"127.0.0.2";
  const SitePass pass = CheckSite(port, false, Env());
  EXPECT_TRUE(pass.reachable);
  EXPECT_TRUE(pass.innerCorp);
  // One entry only: once the external address answers, the internal one is not tried.
  EXPECT_EQ(tested, std::vector<std::u16string>{u"127.0.0.1:" + port});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(gs_FtpServer, u"127.0.0.1");
}

TEST_F(SitePassTest, InternalFailsAndUnknownLocalAddressFallsBackToExternal) {
  gs_FtpInIp = u"127.0.0.2";
  gs_FtpOutIp = u"127.0.0.1";
  site = u"물류";
  const SitePass pass = CheckSite(port, true, Env());
  EXPECT_TRUE(pass.reachable);
  EXPECT_FALSE(pass.innerCorp);
  EXPECT_EQ(gs_FtpServer, u"127.0.0.1");
  // Both lines come from the failed internal attempt; the external one that succeeds adds none.
  ASSERT_EQ(log.size(), 2u);
  const std::u16string failed = u"테스트 실패 IP Address : 127.0.0.2:" + port;
  // Only the beginning is compared, as the error text after it comes from the system.
  EXPECT_EQ(log[0].substr(0, failed.size()), failed);
  EXPECT_GT(log[0].size(), failed.size());  // the error text follows the port directly
  EXPECT_EQ(log[1], u"연결실패 : 127.0.0.2");
}

TEST_F(SitePassTest, SameNetworkFallsBackToTheInternalAddressAgain) {
  gs_FtpInIp = u"127.0.0.2";
  gs_FtpOutIp = u"127.0.0.3";
  gs_LocalIp = u"127.0.0.99";
  const SitePass pass = CheckSite(port, true, Env());
  EXPECT_FALSE(pass.reachable);
  EXPECT_EQ(tested, (std::vector<std::u16string>{u"127.0.0.2:" + port, u"127.0.0.2:" + port}));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], u"연결실패 : 127.0.0.2");
  EXPECT_EQ(log[3], u"연결실패 : 127.0.0.2");
  EXPECT_EQ(gs_FtpServer, u"127.0.0.2");
}

TEST_F(SitePassTest, BothFailAndTheLastAddressTestedIsKept) {
  gs_FtpInIp = u"127.0.0.2";
  gs_FtpOutIp = u"127.0.0.3";
  const SitePass pass = CheckSite(port, true, Env());
  EXPECT_FALSE(pass.reachable);
  // The guard left the local address empty, so the second attempt went to the external address.
  // gs_FtpServer is set even though the pass failed; only reachable tells whether it answered.
  EXPECT_EQ(gs_FtpServer, u"127.0.0.3");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], u"연결실패 : 127.0.0.3");
}

TEST_F(SitePassTest, PortTextOfLettersTestsPort21) {
  gs_FtpOutIp = u"127.0.0.3";
  CheckSite(u"ftp", false, Env());
  ASSERT_FALSE(tested.empty());
  // Text that is not a number falls back to port 21.
  EXPECT_EQ(tested[0], u"127.0.0.3:21");
}

// A record without FTPOUTIP and FTPINIP: "" would resolve to this PC, whose listener must
// not make the pass succeed.
TEST_F(SitePassTest, AnEmptyAddressFailsWithoutAConnectionAttempt) {
  gs_FtpOutIp = u"";
  gs_FtpInIp = u"";
  const SitePass pass = CheckSite(port, false, Env());
  EXPECT_FALSE(pass.reachable);
  // Counts calls of the connect test, not connections: both addresses are handed to EchoTest,
  // which turns down the empty text itself.
  EXPECT_EQ(tested.size(), 2u);
  const std::vector<std::u16string> expected = {
      u"테스트 실패 IP Address : :" + port + u"No address to connect to.", u"연결실패 : ",
      u"테스트 실패 IP Address : :" + port + u"No address to connect to.", u"연결실패 : "};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(gs_FtpServer, u"");
}

// The pass reads the port text as the FTP routines do, so that it tests the port the
// download will use.
TEST_F(SitePassTest, TestsThePortTheDownloadUses) {
  gs_FtpOutIp = u"127.0.0.1";
  SiteCheckEnv env = Env();
  // Replaced by a stub that opens no connection and reports success, so no listener is needed on
  // ports such as 80 and each pass ends after one recorded test.
  env.echoTest = [this](const std::u16string&, int p) {
    tested.push_back(zorn::U16(std::to_string(p)));
    return true;
  };
  const struct {
    std::u16string text;
    const char16_t* port;
  } cases[] = {{u"2121", u"2121"}, {u" 2121 ", u"2121"}, {u"+80", u"80"},
               {u"65535", u"65535"}, {u"70000", u"21"}, {u"0", u"21"},
               {u"-1", u"21"},     {u"", u"21"},        {u"99999999999", u"21"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.text));
    tested.clear();
    CheckSite(c.text, false, env);
    // Blanks around the number and a plus sign are accepted, and 65535 is the highest port taken.
    // 70000, 0, -1, empty text and a number too long for 32 bits all give 21.
    EXPECT_EQ(tested, std::vector<std::u16string>{c.port});
    EXPECT_EQ(zorn::U16(std::to_string(zorn::FtpPortFromText(c.text))), c.port);
  }
}

TEST_F(SitePassTest, EchoTestTakesThePortModulo65536) {
  auto keep = [this](const std::u16string& line) { log.push_back(line); };
  // With a listener on port 50000, say, the call passes 115536, and 115536 modulo 65536 is 50000
  // again. EchoTest does not reject such a number; the fallback to 21 happens earlier, where the
  // port text is read.
  EXPECT_TRUE(EchoTest(u"127.0.0.1", 65536 + listener.port(), keep));
  EXPECT_TRUE(log.empty());
}

}  // namespace
