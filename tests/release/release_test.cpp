// The release check's formats and the system's cryptography behind its port (OpenSSL here,
// CNG under Wine): known answers, and the forms that must be refused.
#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "release/ReleaseCheck.h"
#include "release/ReleaseFormats.h"

namespace {

using namespace zorn::release;

// A key made with `openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256`, and its
// signature of "abc" by `openssl dgst -sha256 -sign` (public values only).
constexpr char16_t kKey[] =
    u"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE2hdmTJ7loAUZJ1NYy+JFY57gMgyVX+fkPFFbRnpytxb2pZXtwwus"
    u"qivWsUQNoEwntio607Xo9oaT3vgddkiLPQ==";
constexpr char kSignatureHex[] =
    "304502201b1e2a3f9447fd352351019d927f551ea337c3b04c13640a017cbbdd0b28bfeb022100f54fb473a9cf"
    "72b1179235beabd310a14c91f7e2ce19af167d3a6891468cfef2";

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TEST(ReleaseCrypto, Sha256KnownAnswers) {
  EXPECT_EQ(DigestText(Sha256Of("")),
            u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(DigestText(Sha256Of("abc")),
            u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // In pieces, and the object starts over after Finish.
  Sha256 hash;
  const std::string million(1000000, 'a');
  hash.Update(million.data(), 1);
  hash.Update(million.data() + 1, million.size() - 1);
  EXPECT_EQ(DigestText(hash.Finish()),
            u"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(DigestText(hash.Finish()), DigestText(Sha256Of("")));
}

TEST(ReleaseCrypto, VerifiesWhatOpensslSigned) {
  const auto key = ParseReleaseKey(kKey);
  ASSERT_TRUE(key);
  const auto rs = ParseDerSignature(FromHex(kSignatureHex));
  ASSERT_TRUE(rs);
  EXPECT_TRUE(VerifyP256(*key, Sha256Of("abc"), *rs));
  EXPECT_FALSE(VerifyP256(*key, Sha256Of("abd"), *rs));
  auto flipped = *rs;
  flipped[40] ^= 0x01;
  EXPECT_FALSE(VerifyP256(*key, Sha256Of("abc"), flipped));
  auto off_curve = *key;
  off_curve.point[63] ^= 0x01;
  off_curve.spki[90] ^= 0x01;
  EXPECT_FALSE(VerifyP256(off_curve, Sha256Of("abc"), *rs));
}

TEST(ReleaseFormats, KeysOtherThanP256AreRefused) {
  const std::u16string good = kKey;
  EXPECT_TRUE(ParseReleaseKey(u"  " + good + u" "));
  const struct {
    const char* why;
    std::u16string text;
  } cases[] = {
      {"empty", u""},
      {"cut", good.substr(0, good.size() - 4)},
      {"not base64", good.substr(0, 20) + u"!" + good.substr(21)},
      {"padding inside", u"MF==" + good},
      // The same bytes with secp384r1's OID tail (2b81040022) is not this curve: changed byte.
      {"other curve", good.substr(0, 28) + u"B" + good.substr(29)},
      // An RSA key's SubjectPublicKeyInfo.
      {"rsa", u"MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAKj34GkxFhD90vcNLYLInFEX6Ppy1tPf9Cnzj4p4WGeKLs1Pt8Qu"
              u"KUpRKfFLfRYC9AIKjbJTWit+CqvjWYzvQwECAwEAAQ=="},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseReleaseKey(c.text)) << c.why;
}

TEST(ReleaseFormats, SignaturesInStrictDerOnly) {
  const std::string good = FromHex(kSignatureHex);
  EXPECT_TRUE(ParseDerSignature(good));
  const struct {
    const char* why;
    std::string der;
  } cases[] = {
      {"trailing byte", good + '\0'},
      {"cut", good.substr(0, good.size() - 1)},
      {"negative r", FromHex("3006020180020101")},
      {"non-minimal r", FromHex("300702020001020101")},
      {"r too long", FromHex("30260221ff") + std::string(32, '\x01') + FromHex("020101")},
      {"not a sequence", FromHex("3106020101020101")},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseDerSignature(c.der)) << c.why;
  const auto small = ParseDerSignature(FromHex("3006020101020102"));
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)[31], 1);
  EXPECT_EQ((*small)[63], 2);
}

TEST(ReleaseFormats, DigestListsInTheSha256sumFormat) {
  const std::string a(64, 'a');
  const std::string b(64, 'B');
  const auto parsed = ParseDigestList(a + "  zorn_ERP10.Zip\r\n\n" + b + " *한글 파일.bin\n");
  ASSERT_TRUE(parsed.list) << zorn::Utf16ToUtf8(parsed.error);
  ASSERT_EQ(parsed.list->files.size(), 2u);
  EXPECT_EQ(DigestText(parsed.list->files.at(u"zorn_ERP10.Zip")), std::u16string(64, u'a'));
  EXPECT_EQ(DigestText(parsed.list->files.at(u"한글 파일.bin")), std::u16string(64, u'b'));
  const struct {
    std::string text;
    std::u16string error;
  } bad[] = {
      {a + " one.bin\n", u"line 1 is not \"<SHA-256> <name>\""},
      {a + "  one.bin\n" + a.substr(1) + "g  two.bin\n", u"line 2 is not \"<SHA-256> <name>\""},
      {a + "  one.bin\n" + b + "  one.bin\n", u"line 2 names one.bin a second time"},
      {a + "  \n", u"line 1 is not \"<SHA-256> <name>\""},
  };
  for (const auto& c : bad) {
    const auto result = ParseDigestList(c.text);
    EXPECT_FALSE(result.list);
    EXPECT_EQ(result.error, c.error);
  }
}

// The release number: one "# release N" line anywhere in the list; other comment lines are
// passed over as sha256sum -c passes over them; a release line of another form, or a second
// one, damages the list (a signed list must not lose its number to a typing error).
TEST(ReleaseFormats, TheListsReleaseNumber) {
  const std::string line = std::string(64, 'a') + "  a.bin\n";
  const struct {
    std::string text;
    std::optional<uint32_t> release;
    std::u16string error;  // empty: the list is usable
  } cases[] = {
      {line, std::nullopt, u""},
      {"# release 12\r\n" + line, 12, u""},
      {line + "# release 4294967295\n", 4294967295u, u""},
      {"# made by sign-release\n#\n" + line, std::nullopt, u""},
      {"# releases to come\n" + line, std::nullopt, u""},
      {"# release 0\n" + line, std::nullopt, u"line 1 is not \"# release <number>\" (1 to 4294967295)"},
      {"# release 4294967296\n" + line, std::nullopt,
       u"line 1 is not \"# release <number>\" (1 to 4294967295)"},
      {line + "# release 7 \n", std::nullopt, u"line 2 is not \"# release <number>\" (1 to 4294967295)"},
      {"# release 7\n# release 8\n" + line, std::nullopt,
       u"line 2 gives the release number a second time"},
      {" # release 7\n" + line, std::nullopt, u"line 1 is not \"<SHA-256> <name>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseDigestList(c.text);
    EXPECT_EQ(parsed.error, c.error);
    ASSERT_EQ(parsed.list.has_value(), c.error.empty());
    if (!parsed.list) continue;
    EXPECT_EQ(parsed.list->release, c.release);
    EXPECT_EQ(parsed.list->files.size(), 1u);
  }
}

TEST(ReleaseFormats, ReleaseNumbers) {
  const struct {
    std::u16string text;
    std::optional<uint32_t> number;
  } cases[] = {
      {u"1", 1u},          {u"4294967295", 4294967295u}, {u"4294967296", std::nullopt},
      {u"0", std::nullopt}, {u"007", std::nullopt},        {u"", std::nullopt},
      {u"+5", std::nullopt}, {u"5 ", std::nullopt},        {u"１", std::nullopt},
      {u"99999999999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseReleaseNumber(c.text), c.number) << zorn::Utf16ToUtf8(c.text);
}

// Without a key nothing is signed, so nothing carries a release number that counts; the note
// for the log names the folder and what was missing, and a run that takes signed releases
// only refuses.
TEST(ReleaseCheckRules, UnsignedReleasesAreNamedAsSuch) {
  const std::string list = "# release 9\n" + std::string(64, 'a') + "  a.bin\n";
  const struct {
    std::optional<std::string> list;
    ReleaseTrust trust;
    std::u16string note;
  } cases[] = {
      {list, ReleaseTrust::UnsignedList,
       u"unsigned release in /ftpdown/: no release key proves its digest list zorn_Install.sha256; "
       u"its files are checked against that list only"},
      {std::nullopt, ReleaseTrust::NoList,
       u"unsigned release in /ftpdown/: no digest list zorn_Install.sha256 and no release key; its "
       u"files are taken unchecked"},
  };
  for (const auto& c : cases) {
    const auto check = ReleaseCheck::ForFolder(c.list, std::nullopt, u"");
    EXPECT_EQ(check.Trust(), c.trust);
    EXPECT_EQ(check.SignedRelease(), std::nullopt);
    EXPECT_EQ(check.UnsignedNote(u"/ftpdown/"), c.note);
    EXPECT_THROW(check.RequireSigned(u"/ftpdown/"), zorn::Error);
  }
}

// The rules: no list and no key takes everything; a list checks what it names; a key needs
// a list signed by it and refuses what the list does not name.
TEST(ReleaseCheckRules, ListsSignaturesAndKeys) {
  const std::string list = zorn::Utf16ToUtf8(DigestText(Sha256Of("abc"))) + "  a.bin\n";
  const Digest abc = Sha256Of("abc");
  const Digest other = Sha256Of("abd");

  const auto open = ReleaseCheck::ForFolder(std::nullopt, std::nullopt, u"");
  EXPECT_NO_THROW(open.CheckDigest(u"a.bin", other));

  const auto listed = ReleaseCheck::ForFolder(list, std::nullopt, u"");
  EXPECT_NO_THROW(listed.CheckDigest(u"a.bin", abc));
  EXPECT_NO_THROW(listed.CheckDigest(u"unlisted.bin", other));
  try {
    listed.CheckDigest(u"a.bin", other);
    ADD_FAILURE() << "a mismatch passed";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message(), u"a.bin does not match the digest list zorn_Install.sha256: the file "
                           u"has SHA-256 " + DigestText(other) + u", the list says " +
                           DigestText(abc));
  }

  // The list's word on a file, taken once, judges it as the check does after the check is gone.
  const ListedFile word = ReleaseCheck::ForFolder(list, std::nullopt, u"").Listing(u"a.bin");
  EXPECT_NO_THROW(word.CheckDigest(abc));
  EXPECT_THROW(word.CheckDigest(other), zorn::Error);
  EXPECT_FALSE(listed.Listing(u"unlisted.bin").digest);

  // "abc" signed is not this list signed: with the key, the list is refused as a whole.
  const std::string signature = FromHex(kSignatureHex);
  EXPECT_THROW(ReleaseCheck::ForFolder(list, signature, kKey), zorn::Error);
  EXPECT_THROW(ReleaseCheck::ForFolder(list, std::nullopt, kKey), zorn::Error);
  EXPECT_THROW(ReleaseCheck::ForFolder(std::nullopt, std::nullopt, kKey), zorn::Error);
  EXPECT_THROW(ReleaseCheck::ForFolder(list, signature, u"not a key"), zorn::Error);
}

}  // namespace
