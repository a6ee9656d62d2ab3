// The FTP routines of CM_UpdateFunc against real pyftpdlib servers (with-ftp-servers).
#include <gtest/gtest.h>

#include <filesystem>

#include "FtpRoutinesFixture.h"
#include "base/Error.h"
#include "deploy/InstallLog.h"
#include "settings/CM_CVar.h"
#include "settings/Deployment.h"
#include "util/TransferProgress.h"

namespace zorn::test {
namespace {

namespace fs = std::filesystem;
using zorn::net::FtpStatus;
using zorn::net::WorkMode;

size_t Count(const std::u16string& text, const std::u16string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class FtpRoutinesTest : public FtpRoutinesFixture {
 protected:
  // A download the way the installation run asks for it: on the open connection, with
  // empty connection arguments and errors shown.
  bool Fetch(const std::u16string& remote, const std::u16string& local) {
    return FtpFetchFile(u"", u"", u"", u"", kFtpInstallDir, remote, local, true, true, &client);
  }
};

// Four attempts against a server that refuses them all, passive mode alternating from
// the caller's flag; four error entries; the counter back at 0.
TEST_F(FtpRoutinesTest, ConnectGivesUpAfterFourAttempts) {
  for (const char* kind : {"refused", "plain-wrong-password"}) {
    for (bool passive : {true, false}) {
      SCOPED_TRACE(std::string(kind) + (passive ? " passive" : " active"));
      const bool wrong_password = std::string_view(kind) == "plain-wrong-password";
      std::vector<bool> modes;
      client.OnStatus = [&](FtpStatus s, const std::u16string&) {
        if (s == FtpStatus::Connecting) modes.push_back(client.Passive);
      };
      tries = 0;
      errors = u"text of an earlier run";
      EXPECT_FALSE(FtpConnect(client, u"127.0.0.1",
                              FtpServerPortText(wrong_password ? "plain" : kind), kFtpUser,
                              wrong_password ? u"wrong" : kFtpPassword, passive, tries, errors));
      EXPECT_EQ(tries, 0);
      EXPECT_EQ(modes, (std::vector<bool>{passive, !passive, passive, !passive}));
      EXPECT_FALSE(client.Connected());
      EXPECT_TRUE(errors.starts_with(u"Exception [retry 1] ")) << zorn::Utf16ToUtf8(errors);
      EXPECT_EQ(Count(errors, u"Exception [retry "), 4u);
      EXPECT_LT(errors.find(u"[retry 3] "), errors.find(u"[retry 4] "));
      if (wrong_password) {
        EXPECT_EQ(Count(errors, u"Authentication failed."), 4u);
      }
    }
  }
  EXPECT_TRUE(shown.empty());
}

// The link is protected as the deployment says, and the installation log tells whether it
// is and why; a server without TLS under require, or with a certificate that fails the
// check, is refused at every attempt with the reason.
TEST_F(FtpRoutinesTest, ConnectProtectsTheLinkAsTheDeploymentSays) {
  using zorn::net::TlsPolicy;
  const struct {
    TlsPolicy policy;
    const char* kind;
    const char16_t* outcome;  // the start of the log line, or of the error when refused
    bool connects;
  } cases[] = {
      {TlsPolicy::Auto, "tls", u"file server link: protected by TLS 1.", true},
      {TlsPolicy::Require, "tls", u"file server link: protected by TLS 1.", true},
      {TlsPolicy::Auto, "plain",
       u"file server link: plain FTP, not protected: the server does not offer TLS (FtpTls=auto)",
       true},
      {TlsPolicy::Off, "tls",
       u"file server link: plain FTP, not protected: TLS is switched off (FtpTls=off)", true},
      {TlsPolicy::Require, "plain",
       u"Exception [retry 1] The file server 127.0.0.1 does not offer TLS (AUTH TLS: 500 ", false},
      {TlsPolicy::Auto, "tlsexpired",
       u"Exception [retry 1] The certificate of 127.0.0.1 was refused: it has expired", false},
  };
  const std::u16string log_path = temp.Inside("install.log");
  auto& log = zorn::deploy::InstallLog::Get();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + zorn::Utf16ToUtf8(zorn::net::TlsPolicyName(c.policy)));
    std::filesystem::remove(std::filesystem::path(log_path));
    log.Open(log_path, u"10.0.0.0", u"", u"test");
    cs_FtpTls = c.policy;
    const bool connected = Connect(c.kind);
    cs_FtpTls = kDefaultFtpTls;
    log.Close();
    EXPECT_EQ(connected, c.connects) << zorn::Utf16ToUtf8(errors);
    const std::string text = ReadBytes(std::filesystem::path(log_path));
    if (c.connects) {
      EXPECT_EQ(client.Protected(), c.policy != TlsPolicy::Off && c.kind != std::string_view("plain"));
      EXPECT_NE(text.find("  " + zorn::Utf16ToUtf8(c.outcome)), std::string::npos) << text;
    } else {
      EXPECT_TRUE(errors.starts_with(c.outcome)) << zorn::Utf16ToUtf8(errors);
      EXPECT_EQ(Count(errors, u"Exception [retry "), 4u);
      EXPECT_EQ(text.find("file server link"), std::string::npos) << text;
    }
  }
}

TEST_F(FtpRoutinesTest, ConnectSucceedsOnTheSecondAttemptInTheOtherMode) {
  ASSERT_TRUE(Connect("refuseonce", true));
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(client.Connected());
  EXPECT_FALSE(client.Passive);
  EXPECT_EQ(client.ConnectTimeout, 1000);
  EXPECT_EQ(client.ReadTimeout, 10000);
  EXPECT_TRUE(errors.starts_with(u"Exception [retry 1] Service not available"));
  EXPECT_EQ(Count(errors, u"Exception [retry "), 1u);

  // The run's downloads use the connection in the mode that worked.
  EXPECT_TRUE(Fetch(u"size1000.bin", temp.Inside("size1000.bin")));
  EXPECT_FALSE(client.Passive);
}

TEST_F(FtpRoutinesTest, ConnectReplacesAnOpenConnection) {
  ASSERT_TRUE(Connect("plain"));
  ASSERT_TRUE(Connect("nosize"));
  EXPECT_EQ(errors, u"");
  EXPECT_EQ(
      FtpTotalSize(u"", u"", u"", u"", kFtpInstallDir, {u"size1000.bin"}, true, true, &client), -2);
}

TEST_F(FtpRoutinesTest, PortTextBecomesANumber) {
  const struct {
    std::u16string text;
    uint16_t port;
  } cases[] = {{u"2121", 2121},   {u"", 21},      {u"ftp", 21}, {u"21a", 21}, {u" 990 ", 990},
               {u"65535", 65535}, {u"65536", 21}, {u"0", 21},   {u"-21", 21}};
  for (const auto& c : cases)
    EXPECT_EQ(zorn::FtpPortFromText(c.text), c.port) << zorn::Utf16ToUtf8(c.text);
}

// -1 plus the sizes; a size the server does not give counts -1.
TEST_F(FtpRoutinesTest, TotalSizeAddsTheSizes) {
  const struct {
    const char* kind;
    std::vector<std::u16string> files;
    double total;
  } cases[] = {
      {"plain", {}, -1},
      {"plain", {u"size1000.bin", u"size2000.bin"}, 2999},
      {"plain", {u"size1000.bin", u"missing.bin", u"empty.bin"}, 998},
      {"nosize", {u"size1000.bin", u"size2000.bin"}, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + std::to_string(c.files.size()));
    // With no client: one is made, connected from the arguments and dropped again.
    EXPECT_EQ(FtpTotalSize(u"127.0.0.1", FtpServerPortText(c.kind), kFtpUser, kFtpPassword,
                           kFtpInstallDir, c.files, true, true, nullptr),
              c.total);
  }
  EXPECT_TRUE(shown.empty());
}

// An error ends the sum; what was added so far is returned, and the error shown when asked.
TEST_F(FtpRoutinesTest, TotalSizeStopsAtTheFirstError) {
  const std::vector<std::u16string> files = {u"size1000.bin"};
  EXPECT_EQ(FtpTotalSize(u"", u"", u"", u"", kFtpInstallDir, files, true, true, &client), -1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(FtpTotalSize(u"", u"", u"", u"", kFtpInstallDir, files, true, false, &client), -1);
  EXPECT_EQ(shown.size(), 1u);

  ASSERT_TRUE(Connect("plain"));
  EXPECT_EQ(FtpTotalSize(u"", u"", u"", u"", u"/no/such/folder/", files, true, true, &client), -1);
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(FtpRoutinesTest, FetchCreatesMissingFoldersAndKeepsEveryByte) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    ASSERT_TRUE(Connect("plain", passive));
    const fs::path local = temp.Path() / (passive ? "p" : "a") / "Modules" / "binary.bin";
    EXPECT_TRUE(Fetch(u"binary.bin", local.u16string()));
    EXPECT_EQ(zorn::test::ReadBytes(local), PatternBytes(70000));
    EXPECT_TRUE(Fetch(u"empty.bin", temp.Inside("empty.bin")));
    EXPECT_EQ(fs::file_size(temp.Path() / "empty.bin"), 0u);
  }
  EXPECT_TRUE(shown.empty());
}

// A failed download leaves an existing file of that name as it was, and no part.
TEST_F(FtpRoutinesTest, FailedFetchLeavesTheOldFileAlone) {
  ASSERT_TRUE(Connect("plain"));
  const fs::path local = temp.Path() / "zorn_System10.Zip";
  zorn::test::WriteBytes(local, "an older download");
  EXPECT_FALSE(Fetch(u"missing.bin", local.u16string()));
  EXPECT_EQ(zorn::test::ReadBytes(local), "an older download");
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], u"No such file or directory.");  // the server's words
  // Without show-errors nothing is shown.
  EXPECT_FALSE(FtpFetchFile(u"", u"", u"", u"", kFtpInstallDir, u"missing.bin", local.u16string(),
                            true, false, &client));
  EXPECT_EQ(shown.size(), 1u);
}

// A server that says "226" after the wrong number of bytes: when the size was told (SIZE,
// or the opening reply's "(N bytes)"), the download fails, the box names both counts, no file
// stays, the work-end event still comes, and the connection serves the next download.
// Without a known size the download counts as it is.
TEST_F(FtpRoutinesTest, FetchOfTheWrongLengthFailsWhenTheSizeIsKnown) {
  const struct {
    const char* kind;
    bool result;
    const char16_t* shown;
  } cases[] = {
      {"short", false, u"The download of binary.bin ended after 35000 of 70000 bytes"},
      {"overlong", false, u"The server sent more than the 70000 bytes of binary.bin"},
      {"shortunsized", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    shown.clear();
    ASSERT_TRUE(Connect(c.kind));
    int work_ends = 0;
    client.OnWorkEnd = [&](WorkMode) { ++work_ends; };
    const fs::path local = temp.Path() / c.kind / "zorn_System10.Zip";
    EXPECT_EQ(Fetch(u"binary.bin", local.u16string()), c.result);
    EXPECT_EQ(work_ends, 1);
    if (c.result) {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(zorn::test::ReadBytes(local), PatternBytes(35000));
      continue;
    }
    EXPECT_FALSE(fs::exists(local));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with(c.shown)) << zorn::Utf16ToUtf8(shown[0]);
    // The control connection stays in step: the next download is judged on its own.
    EXPECT_FALSE(Fetch(u"size1000.bin", temp.Inside("next.bin")));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(work_ends, 2);
  }
}

// The window's stop: the work event asks the client to abort and raises the silent abort
// error. The target does not appear, its part stays, "Operation aborted" is shown, and the
// connection serves the retry that follows without connecting again, which continues the part.
TEST_F(FtpRoutinesTest, StopDuringFetchKeepsThePartForTheRetry) {
  for (const char* kind : {"throttled", "plain"}) {
    SCOPED_TRACE(kind);
    shown.clear();
    ASSERT_TRUE(Connect(kind));
    bool stop_requested = false;
    int64_t last_count = 0;
    client.OnWork = [&](WorkMode, int64_t count) {
      if (stop_requested) {
        client.Abort();
        throw zorn::AbortError();
      }
      last_count = count;
      stop_requested = count >= 64 * 1024;  // the stop button, pressed during the download
    };
    const std::u16string local = temp.Inside("big.bin");
    EXPECT_FALSE(Fetch(u"big.bin", local));
    EXPECT_GE(last_count, 64 * 1024);
    EXPECT_FALSE(fs::exists(fs::path(local)));
    EXPECT_GE(fs::file_size(fs::path(local + u".part")), 64u * 1024);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Operation aborted"}));

    client.OnWork = nullptr;
    EXPECT_TRUE(Fetch(u"big.bin", local));
    EXPECT_TRUE(zorn::test::ReadBytes(fs::path(local)) == PatternBytes(8 * 1024 * 1024));
    EXPECT_FALSE(fs::exists(fs::path(local + u".part")));
    fs::remove(fs::path(local));
  }
}

// No connection: the connect step fails and its error is shown.
TEST_F(FtpRoutinesTest, FetchWithoutAConnectionFails) {
  const struct {
    std::u16string host;
    const char* kind;
  } cases[] = {
      {u"", nullptr},  // the run's empty arguments on an unconnected client
      {u"127.0.0.1", "refused"},
      {u"127.0.0.1", "silent"},  // never answers: the 3000 ms read limit ends it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind ? c.kind : "empty host");
    shown.clear();
    const std::u16string local = temp.Inside(fs::path("x") / "ZipLib190.dll");
    EXPECT_FALSE(FtpFetchFile(c.host, c.kind ? FtpServerPortText(c.kind) : u"", kFtpUser,
                              kFtpPassword, kFtpInstallDir, u"size1000.bin", local, true, true,
                              nullptr));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(fs::exists(fs::path(local)));
  }
}

// The window's handlers that use these on real downloads: tests/app/transfer_test.cpp.
TEST(TransferProgress, BarsKeepTheirRangeAndTheStatusLineShowsKilobytes) {
  const struct {
    double position, minimum, maximum, kept;
  } bars[] = {
      {50, 0, 100, 50}, {150, 0, 100, 100}, {-5, 0, 100, 0}, {150, 0, 0, 150}, {7, 10, 10, 7}};
  for (const auto& b : bars)
    EXPECT_EQ(zorn::KeptBarPosition(b.position, b.minimum, b.maximum), b.kept);

  EXPECT_EQ(zorn::TransferStatusText(WorkMode::Read, 1536, 10240), u"다운로드 (1.50Kb/10.00Kb)");
  EXPECT_EQ(zorn::TransferStatusText(WorkMode::Write, 0, 100), u"업로드 (0.00Kb/0.10Kb)");
  EXPECT_EQ(zorn::TransferStatusText(WorkMode::Read, 314572800, 314572800),
            u"다운로드 (307200.00Kb/307200.00Kb)");
}

}  // namespace
}  // namespace zorn::test
