// Downloads and local files against the digest list and its signature, with the folders the
// FTP test servers make under release/ (with-ftp-servers): a file that does not pass never
// takes its name, an old target stays, and the message names what failed.
#include <gtest/gtest.h>

#include <filesystem>

#include "FtpRoutinesFixture.h"
#include "base/Error.h"
#include "base/utf.h"
#include "settings/CM_CVar.h"
#include "util/ReleaseFiles.h"
#include "release/ReleaseCheck.h"

namespace {

namespace fs = std::filesystem;

// How a folder of the test servers fares, without and with the release key.
struct FolderCase {
  const char* folder;
  const char* file;
  const char16_t* unkeyed;  // nullptr: taken; else the start of the message
  const char16_t* keyed;
};
const FolderCase kCases[] = {
    {"signed", "zorn_ERP10.Zip", nullptr, nullptr},
    {"signed", "ZipLib190.dll", nullptr, nullptr},
    {"signed", "unlisted.bin", nullptr, u"unlisted.bin is not named in the signed digest list"},
    {"numbered", "zorn_ERP10.Zip", nullptr, nullptr},
    {"tampered", "zorn_ERP10.Zip", u"zorn_ERP10.Zip does not match the digest list",
     u"zorn_ERP10.Zip does not match the digest list"},
    {"badsig", "zorn_ERP10.Zip", nullptr, u"The signature zorn_Install.sha256.sig does not prove"},
    {"foreign", "zorn_ERP10.Zip", nullptr, u"The signature zorn_Install.sha256.sig does not prove"},
    {"unsigned", "zorn_ERP10.Zip", nullptr, u"The digest list zorn_Install.sha256 has no signature"},
    {"nolist", "zorn_ERP10.Zip", nullptr, u"The release has no digest list zorn_Install.sha256"},
    {"damaged", "zorn_ERP10.Zip", u"The digest list zorn_Install.sha256 is damaged: line 3",
     u"The digest list zorn_Install.sha256 is damaged: line 3"},
};

class ReleaseFilesTest : public zorn::test::FtpRoutinesFixture {
 protected:
  ~ReleaseFilesTest() override { cs_ReleaseKey.clear(); }
};

TEST_F(ReleaseFilesTest, DownloadsPassTheFoldersListAndSignature) {
  ASSERT_TRUE(Connect("plain"));
  int64_t shown_bytes = 0;
  client.OnWork = [&](zorn::net::WorkMode, int64_t count) { shown_bytes = count; };
  for (const bool keyed : {false, true}) {
    cs_ReleaseKey = keyed ? zorn::test::FtpReleaseKey() : u"";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.folder) + "/" + c.file + (keyed ? " keyed" : ""));
      const char16_t* refusal = keyed ? c.keyed : c.unkeyed;
      const fs::path target = temp.Path() / (keyed ? "k" : "u") / c.folder / c.file;
      fs::create_directories(target.parent_path());
      zorn::test::WriteBytes(target, "the installed file");
      shown.clear();
      const bool fetched =
          FtpFetchFile(u"", u"", u"", u"", u"/release/" + zorn::U16(c.folder) + u"/",
                       zorn::U16(c.file), target.u16string(), true, true, &client);
      EXPECT_EQ(fetched, refusal == nullptr);
      EXPECT_FALSE(fs::exists(target.string() + ".part"));
      if (fetched) {
        EXPECT_EQ(zorn::test::ReadBytes(target),
                  zorn::test::ReadBytes(zorn::test::FtpServerRoot() / "release" / c.folder / c.file));
        EXPECT_EQ(shown_bytes, static_cast<int64_t>(fs::file_size(target)));  // not the list's
        continue;
      }
      EXPECT_EQ(zorn::test::ReadBytes(target), "the installed file");
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].starts_with(refusal)) << zorn::Utf16ToUtf8(shown[0]);
    }
  }
  // A key that is not a P-256 public key refuses everything, also a folder without a list.
  cs_ReleaseKey = u"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE";
  shown.clear();
  EXPECT_FALSE(FtpFetchFile(u"", u"", u"", u"", zorn::test::kFtpInstallDir, u"size1000.bin",
                            temp.Inside("size1000.bin"), true, true, &client));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with(u"The deployment's ReleaseKey is not")) << zorn::Utf16ToUtf8(shown[0]);
}

// What the run logs and decides before it takes anything: how far each folder's release is
// vouched for, and its release number, the same on the server and on the disk. Only a signed
// list's number counts; the unsigned notes name the folder.
TEST_F(ReleaseFilesTest, EachFoldersTrustAndReleaseNumber) {
  using zorn::release::ReleaseTrust;
  const struct {
    const char* folder;
    bool keyed;
    ReleaseTrust trust;
    std::optional<uint32_t> release;
    const char16_t* note;  // after "unsigned release in FOLDER: "
  } cases[] = {
      {"numbered", true, ReleaseTrust::Signed, 7, u""},
      {"signed", true, ReleaseTrust::Signed, std::nullopt, u""},
      {"numbered", false, ReleaseTrust::UnsignedList, std::nullopt,
       u"no release key proves its digest list zorn_Install.sha256; its files are checked against "
       u"that list only"},
      {"unsigned", false, ReleaseTrust::UnsignedList, std::nullopt,
       u"no release key proves its digest list zorn_Install.sha256; its files are checked against "
       u"that list only"},
      {"nolist", false, ReleaseTrust::NoList, std::nullopt,
       u"no digest list zorn_Install.sha256 and no release key; its files are taken unchecked"},
  };
  ASSERT_TRUE(Connect("plain"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.keyed ? " keyed" : ""));
    const std::u16string key = c.keyed ? zorn::test::FtpReleaseKey() : u"";
    const std::u16string remote = u"/release/" + zorn::U16(c.folder) + u"/";
    const std::u16string local = (zorn::test::FtpServerRoot() / "release" / c.folder).u16string();
    client.ChangeDir(remote);
    for (const auto& [where, check] :
         {std::pair{remote, zorn::util::FetchReleaseCheck(client, key)},
          std::pair{local, zorn::util::LocalReleaseCheck(local, key)}}) {
      EXPECT_EQ(check.Trust(), c.trust);
      EXPECT_EQ(check.SignedRelease(), c.release);
      if (c.trust == ReleaseTrust::Signed) {
        EXPECT_EQ(check.UnsignedNote(where), u"");
        EXPECT_NO_THROW(check.RequireSigned(where));
        continue;
      }
      EXPECT_EQ(check.UnsignedNote(where), u"unsigned release in " + where + u": " + c.note);
      try {
        check.RequireSigned(where);
        ADD_FAILURE() << "an unsigned release passed";
      } catch (const zorn::Error& e) {
        EXPECT_EQ(e.Message(), u"unsigned release in " + where +
                                   u" refused: /REQUIRESIGNED takes only a release whose digest "
                                   u"list zorn_Install.sha256 is signed with the release key");
      }
    }
  }
}

// A copy of a release folder (a /SOURCE folder) checked against the server's list: a copy that
// differs from what the server's list names is refused, whatever the copy's own list says.
TEST_F(ReleaseFilesTest, ACopyIsCheckedAgainstTheServersList) {
  ASSERT_TRUE(Connect("plain"));
  client.ChangeDir(u"/release/signed/");
  const auto server = zorn::util::FetchReleaseCheck(client, zorn::test::FtpReleaseKey());
  const fs::path root = zorn::test::FtpServerRoot() / "release";
  EXPECT_NO_THROW(
      zorn::util::VerifyFileAgainst(server, (root / "signed" / "zorn_ERP10.Zip").u16string()));
  EXPECT_THROW(
      zorn::util::VerifyFileAgainst(server, (root / "tampered" / "zorn_ERP10.Zip").u16string()),
      zorn::Error);
  const fs::path stranger = temp.Path() / "other.bin";
  zorn::test::WriteBytes(stranger, "not in the list");
  EXPECT_THROW(zorn::util::VerifyFileAgainst(server, stranger.u16string()), zorn::Error);
}

// A download checked against the list the run read once: a server that hands out another
// list later (an older signed release, or none) does not change what a file must match.
TEST_F(ReleaseFilesTest, ADownloadPassesTheCheckTheRunDecidedOn) {
  ASSERT_TRUE(Connect("plain"));
  client.ChangeDir(u"/release/numbered/");
  const auto decided = zorn::util::FetchReleaseCheck(client, zorn::test::FtpReleaseKey());
  // The install folder has no list of its own; without the decided check its file is taken.
  const fs::path target = temp.Path() / "size1000.bin";
  EXPECT_FALSE(FtpFetchFile(u"", u"", u"", u"", zorn::test::kFtpInstallDir, u"size1000.bin",
                            target.u16string(), true, true, &client, nullptr, &decided));
  EXPECT_FALSE(fs::exists(target));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"size1000.bin is not named in the signed digest list zorn_Install.sha256; "
                      u"it is not taken");
  EXPECT_TRUE(FtpFetchFile(u"", u"", u"", u"", zorn::test::kFtpInstallDir, u"size1000.bin",
                           target.u16string(), true, true, &client));
  // The decided list's own files pass it from another folder holding the same bytes.
  EXPECT_TRUE(FtpFetchFile(u"", u"", u"", u"", u"/release/unsigned/", u"zorn_ERP10.Zip",
                           (temp.Path() / "zorn_ERP10.Zip").u16string(), true, true, &client,
                           nullptr, &decided));
}

// A tampered archive: the message names the file and both digests.
TEST_F(ReleaseFilesTest, ATamperedArchiveIsNamedWithBothDigests) {
  const fs::path archive = zorn::test::FtpServerRoot() / "release/tampered/zorn_ERP10.Zip";
  try {
    zorn::util::VerifyReleaseFile(archive.u16string(), zorn::test::FtpReleaseKey());
    ADD_FAILURE() << "the tampered archive passed";
  } catch (const zorn::Error& e) {
    const std::string text = zorn::Utf16ToUtf8(e.Message());
    EXPECT_NE(text.find("the file has SHA-256 "), std::string::npos) << text;
    EXPECT_NE(text.find("the list says 9058258b8f5de63c0f43a32e5d0bea80bc8a82e4860f45b9eb89889b8502894b"),
              std::string::npos) << text;
  }
}

// The same rules for files already on disk (a layout folder instead of the server).
TEST_F(ReleaseFilesTest, LocalFilesPassTheSameCheck) {
  for (const bool keyed : {false, true}) {
    const std::u16string key = keyed ? zorn::test::FtpReleaseKey() : u"";
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.folder) + "/" + c.file + (keyed ? " keyed" : ""));
      const char16_t* refusal = keyed ? c.keyed : c.unkeyed;
      const fs::path file = zorn::test::FtpServerRoot() / "release" / c.folder / c.file;
      try {
        zorn::util::VerifyReleaseFile(file.u16string(), key);
        EXPECT_EQ(refusal, nullptr);
      } catch (const zorn::Error& e) {
        ASSERT_NE(refusal, nullptr) << zorn::Utf16ToUtf8(e.Message());
        EXPECT_TRUE(e.Message().starts_with(refusal)) << zorn::Utf16ToUtf8(e.Message());
      }
    }
  }
}

}  // namespace
