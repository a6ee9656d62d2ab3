// Built-in settings and the deployment file's overrides.
#include <gtest/gtest.h>

#include <map>

#include "base/utf.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/Deployment.h"
#include "base/utf.h"
#include "release/ReleaseFormats.h"

namespace {

using zorn::settings::ApplyDeploymentSettings;

struct RestoreDeployment {
  ~RestoreDeployment() {
    cs_CustInfoBase = kDefaultCustInfoBase;
    cs_SupportPageBase = kDefaultSupportPageBase;
    gw_ScrambleKey = kDefaultScrambleKey;
    gw_ScrambleMultiplier = kDefaultScrambleMultiplier;
    gw_ScrambleAddend = kDefaultScrambleAddend;
    cs_ReleaseKey = cs_BuiltInReleaseKey;
    cs_FtpTls = kDefaultFtpTls;
  }
};

zorn::settings::DeploymentReader ReaderOf(std::map<std::u16string, std::u16string> values) {
  return [values](const std::u16string& key) -> std::optional<std::u16string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// The built-in values that are choices rather than names: the scrambler's pair, which the
// installed programs unscramble with, and passive mode, which the window starts with.
TEST(Settings, BuiltInChoices) {
  EXPECT_EQ(kDefaultScrambleMultiplier, 52845);
  EXPECT_EQ(kDefaultScrambleAddend, 22719);
  EXPECT_EQ(gw_ScrambleMultiplier, kDefaultScrambleMultiplier);
  EXPECT_EQ(gw_ScrambleAddend, kDefaultScrambleAddend);
  EXPECT_TRUE(gb_FtpPassive);
}

TEST(Settings, DeploymentFileOverridesBuiltInValues) {
  RestoreDeployment restore;
  auto rejected = ApplyDeploymentSettings(ReaderOf({{u"CustInfoBase", u"http://127.0.0.1:8080/"},
                                                    {u"ScrambleKey", u"4660"},
                                                    {u"ScrambleAddend", u"0"}}));
  EXPECT_TRUE(rejected.empty());
  EXPECT_EQ(cs_CustInfoBase, u"http://127.0.0.1:8080");
  EXPECT_EQ(cs_SupportPageBase, kDefaultSupportPageBase);
  EXPECT_EQ(gw_ScrambleKey, 4660);
  EXPECT_EQ(gw_ScrambleAddend, 0);
  EXPECT_EQ(gw_ScrambleMultiplier, kDefaultScrambleMultiplier);
}

TEST(Settings, UnusableDeploymentValuesKeepTheBuiltInOnes) {
  RestoreDeployment restore;
  auto rejected = ApplyDeploymentSettings(ReaderOf({{u"CustInfoBase", u"ftp://host"},
                                                    {u"SupportPageBase", u"https://"},
                                                    {u"ScrambleKey", u"65536"},
                                                    {u"ScrambleMultiplier", u"-1"},
                                                    {u"ScrambleAddend", u""}}));
  EXPECT_EQ(rejected.size(), 5u);
  EXPECT_EQ(cs_CustInfoBase, kDefaultCustInfoBase);
  EXPECT_EQ(cs_SupportPageBase, kDefaultSupportPageBase);
  EXPECT_EQ(gw_ScrambleKey, kDefaultScrambleKey);
  EXPECT_EQ(gw_ScrambleMultiplier, kDefaultScrambleMultiplier);
  EXPECT_EQ(gw_ScrambleAddend, kDefaultScrambleAddend);
}

// The release key is taken as written: a usable one quietly, one that is not an ECDSA
// P-256 public key with a line in the rejected list, and it stays set so that downloads are
// refused rather than taken unchecked.
TEST(Settings, TheReleaseKeyIsKeptEvenWhenUnusable) {
  RestoreDeployment restore;
  EXPECT_EQ(cs_ReleaseKey, cs_BuiltInReleaseKey);
  const std::u16string key =
      u"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE2hdmTJ7loAUZJ1NYy+JFY57gMgyVX+fkPFFbRnpytxb2pZXtwwus"
      u"qivWsUQNoEwntio607Xo9oaT3vgddkiLPQ==";
  EXPECT_TRUE(ApplyDeploymentSettings(ReaderOf({{u"ReleaseKey", key}})).empty());
  EXPECT_EQ(cs_ReleaseKey, key);
  const auto rejected = ApplyDeploymentSettings(ReaderOf({{u"ReleaseKey", u"MFkw"}}));
  EXPECT_EQ(rejected, std::vector<std::u16string>{u"ReleaseKey=MFkw"});
  EXPECT_EQ(cs_ReleaseKey, u"MFkw");
}

// The build's ZORN_RELEASE_KEY is the key the program starts with; when there is one, it is
// a key the release check can use.
TEST(Settings, TheBuiltInReleaseKeyIsTheBuildsOwn) {
  EXPECT_EQ(cs_BuiltInReleaseKey, zorn::Utf8ToUtf16(ZORN_CONFIGURED_RELEASE_KEY));
  if (!cs_BuiltInReleaseKey.empty()) {
    EXPECT_TRUE(zorn::release::ParseReleaseKey(cs_BuiltInReleaseKey));
  }
}

// TLS to the file server: auto unless the file says otherwise, in any letter case; any other
// value keeps auto and is listed, so that a misspelt "require" is seen, not quietly weakened.
TEST(Settings, FtpTlsTakesAutoRequireOrOff) {
  using zorn::net::TlsPolicy;
  RestoreDeployment restore;
  EXPECT_EQ(cs_FtpTls, TlsPolicy::Auto);
  const struct {
    std::u16string value;
    TlsPolicy policy;
    bool rejected;
  } cases[] = {
      {u"require", TlsPolicy::Require, false}, {u"OFF", TlsPolicy::Off, false},
      {u"Auto", TlsPolicy::Auto, false},       {u"required", TlsPolicy::Auto, true},
      {u"", TlsPolicy::Auto, true},            {u"yes", TlsPolicy::Auto, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.value));
    cs_FtpTls = kDefaultFtpTls;
    const auto rejected = ApplyDeploymentSettings(ReaderOf({{u"FtpTls", c.value}}));
    EXPECT_EQ(cs_FtpTls, c.policy);
    EXPECT_EQ(rejected, c.rejected ? std::vector<std::u16string>{u"FtpTls=" + c.value}
                                   : std::vector<std::u16string>{});
  }
}

// Found by fuzzing: an address of a scheme and slashes only lost its slashes and was taken.
TEST(Settings, AnAddressWithoutAHostIsRefused) {
  RestoreDeployment restore;
  auto rejected = ApplyDeploymentSettings(
      ReaderOf({{u"CustInfoBase", u"https:///"}, {u"SupportPageBase", u"HTTP://a//"}}));
  EXPECT_EQ(rejected, (std::vector<std::u16string>{u"CustInfoBase=https:///"}));
  EXPECT_EQ(cs_CustInfoBase, kDefaultCustInfoBase);
  EXPECT_EQ(cs_SupportPageBase, u"HTTP://a");
}

}  // namespace
