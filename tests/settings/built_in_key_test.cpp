// A build with a release key built in (ZORN_RELEASE_KEY): the program starts with that key,
// the deployment file's ReleaseKey= replaces it and an empty one does not remove it, and the
// release check then refuses a release whose list is not signed.
#include <gtest/gtest.h>

#include <map>

#include "base/Error.h"
#include "base/utf.h"
#include "release/ReleaseCheck.h"
#include "settings/CM_CVar.h"
#include "settings/Deployment.h"

namespace {

using zorn::settings::ApplyDeploymentSettings;

// Another P-256 public key, as a deployment file would name it.
constexpr char16_t kDeploymentKey[] =
    u"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEysEJP78WvcK0dEw5rGJRGUpFeYIH6MmYvbmDHlfw1npz4WSFfkPd"
    u"GzeM3VuAi7JuEfxFDBs0nl0/Kx14g+KzTw==";

zorn::settings::DeploymentReader ReaderOf(std::map<std::u16string, std::u16string> values) {
  return [values](const std::u16string& key) -> std::optional<std::u16string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(BuiltInReleaseKey, IsTheStartValueAndTheDeploymentFileWins) {
  const std::u16string built_in = zorn::Utf8ToUtf16(ZORN_TEST_RELEASE_KEY);
  EXPECT_EQ(cs_BuiltInReleaseKey, built_in);
  EXPECT_EQ(cs_ReleaseKey, built_in);

  const struct {
    const char* why;
    std::map<std::u16string, std::u16string> file;
    std::u16string key;  // the key in effect afterwards
  } cases[] = {
      {"no ReleaseKey line", {}, built_in},
      {"an empty ReleaseKey= names no key", {{u"ReleaseKey", u""}}, built_in},
      {"a key of its own", {{u"ReleaseKey", kDeploymentKey}}, kDeploymentKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    cs_ReleaseKey = cs_BuiltInReleaseKey;
    EXPECT_TRUE(ApplyDeploymentSettings(ReaderOf(c.file)).empty());
    EXPECT_EQ(cs_ReleaseKey, c.key);
  }
  cs_ReleaseKey = cs_BuiltInReleaseKey;
}

// With the built-in key, a folder without a list or with an unsigned one gives nothing.
TEST(BuiltInReleaseKey, RefusesUnsignedReleases) {
  const std::string list = std::string(64, 'a') + "  zorn_ERP10.Zip\n";
  for (const auto& folder_list : {std::optional<std::string>(), std::optional<std::string>(list)}) {
    try {
      zorn::release::ReleaseCheck::ForFolder(folder_list, std::nullopt, cs_ReleaseKey);
      ADD_FAILURE() << "an unsigned release passed";
    } catch (const zorn::Error& e) {
      EXPECT_NE(e.Message().find(u"no file"), std::u16string::npos) << zorn::Utf16ToUtf8(e.Message());
    }
  }
}

}  // namespace
