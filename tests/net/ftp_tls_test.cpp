// The FTP client's TLS against pyftpdlib's TLS servers (with-ftp-servers): the policy, the
// certificate check, protected data connections in both modes, a stop and a resume over TLS,
// and a server that refuses a data connection's TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "FtpClientFixture.h"
#include "base/Error.h"
#include "net/Certificate.h"
#include "net/FtpClient.h"

namespace {

using zorn::net::CertificateError;
using zorn::net::CertificateProblem;
using zorn::net::FtpReplyError;
using zorn::net::FtpStatus;
using zorn::net::TlsPolicy;
using zorn::net::WorkMode;
using zorn::test::FtpServerPort;
using zorn::test::PatternBytes;

class FtpTlsTest : public zorn::test::FtpClientFixture {
 protected:
  void Use(std::string_view kind, TlsPolicy policy, bool passive = true) {
    FtpClientFixture::Use(kind, passive);
    client.Tls = policy;
    client.ReadTimeout = 5000;
    client.OnStatus = [this](FtpStatus status, const std::u16string& text) {
      if (status == FtpStatus::Connected) connected_text = text;
    };
  }

  void ConnectToInstallDir(std::string_view kind, TlsPolicy policy, bool passive = true) {
    Use(kind, policy, passive);
    client.Connect();
    client.ChangeDir(zorn::test::kFtpInstallDir);
  }

  std::u16string connected_text;
};

// The control connection turns TLS before the login; every download, passive and active,
// comes whole over a protected data connection; the status text tells the protection.
TEST_F(FtpTlsTest, LogsInAndDownloadsOverTlsInBothModes) {
  for (const char* kind : {"tls", "tlsonly"}) {
    for (bool passive : {true, false}) {
      SCOPED_TRACE(std::string(kind) + (passive ? " passive" : " active"));
      sent.clear();
      ConnectToInstallDir(kind, TlsPolicy::Auto, passive);
      EXPECT_TRUE(client.Protected());
      EXPECT_TRUE(client.ProtectionText().starts_with(u"protected by TLS 1."))
          << zorn::Utf16ToUtf8(client.ProtectionText());
      EXPECT_EQ(connected_text, u"Connected, " + client.ProtectionText() + u".");
      EXPECT_EQ(IndexOfSent("AUTH TLS"), 0u);
      EXPECT_LT(IndexOfSent("PROT P"), IndexOfSent("USER "));
      EXPECT_LT(IndexOfSent("PBSZ 0"), IndexOfSent("PROT P"));
      EXPECT_EQ(Download(u"binary.bin"), PatternBytes(70000));
      EXPECT_EQ(Download(u"empty.bin"), "");
      EXPECT_EQ(Download(u"big.bin"), PatternBytes(8 * 1024 * 1024));
      std::vector<std::u16string> listing;
      client.List(listing);
      EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                              [](const auto& l) { return l.ends_with(u" 한글 파일.txt"); }));
      EXPECT_TRUE(Sent(passive ? "PASV" : "PORT "));
      client.Disconnect();
      EXPECT_FALSE(client.Protected());
    }
  }
}

// The data connections resume the control connection's session: a server that refuses any
// other (as vsftpd does by default) serves them. Not in the Windows builds: they run under
// Wine, whose Schannel (8.0, over GnuTLS) keeps no session cache, so that no connection
// resumes there; Windows' Schannel resumes through the credentials and the target name
// that the connections of a login share (net/TlsSchannel.cpp).
#ifndef _WIN32
TEST_F(FtpTlsTest, DataConnectionsResumeTheControlConnectionsSession) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    ConnectToInstallDir("tlsreuse", TlsPolicy::Require, passive);
    EXPECT_EQ(Download(u"size1000.bin"), PatternBytes(1000));
    EXPECT_EQ(Download(u"size2000.bin"), PatternBytes(2000));
    client.Disconnect();
  }
}
#endif

// A server that refuses the data connection's TLS says so on the control connection; that
// answer is the error, within the read limit, and the connection stays usable.
TEST_F(FtpTlsTest, ARefusedDataConnectionIsReportedNotAwaited) {
  ConnectToInstallDir("tlsnoreuse", TlsPolicy::Require);
  try {
    Download(u"size1000.bin");
    ADD_FAILURE() << "downloaded";
  } catch (const FtpReplyError& e) {
    EXPECT_EQ(e.Code(), 522);
    EXPECT_NE(e.Message().find(u"session reuse required"), std::u16string::npos);
  }
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(client.Size(u"size2000.bin"), 2000);
}

// A certificate that fails the check ends the connection before the login, under auto as
// under require: a server that offered TLS is never used in plain text.
TEST_F(FtpTlsTest, ARefusedCertificateEndsTheConnectionBeforeTheLogin) {
  const struct {
    const char* kind;
    CertificateProblem problem;
    const char16_t* reason;
  } cases[] = {
      {"tlsothername", CertificateProblem::WrongName, u"it was issued for another name"},
      {"tlsexpired", CertificateProblem::Expired, u"it has expired or is not valid yet"},
      {"tlsselfsigned", CertificateProblem::UnknownIssuer,
       u"it was not issued by a trusted authority"},
  };
  for (const auto& c : cases) {
    for (TlsPolicy policy : {TlsPolicy::Auto, TlsPolicy::Require}) {
      SCOPED_TRACE(std::string(c.kind) + (policy == TlsPolicy::Auto ? " auto" : " require"));
      sent.clear();
      Use(c.kind, policy);
      try {
        client.Connect();
        ADD_FAILURE() << "connected";
      } catch (const CertificateError& e) {
        EXPECT_EQ(e.Problem(), c.problem);
        EXPECT_EQ(e.Message(), u"The certificate of 127.0.0.1 was refused: " + std::u16string(c.reason));
      }
      EXPECT_FALSE(client.Connected());
      EXPECT_EQ(sent, std::vector<std::string>{"AUTH TLS"});
    }
  }
}

// Bytes that came with the server's 234, before the handshake, travelled in plain text:
// taken as protected they would let anyone on the path answer for the server.
TEST_F(FtpTlsTest, PlainTextAfterTheTlsOfferIsRefused) {
  Use("tlsinject", TlsPolicy::Auto);
  try {
    client.Connect();
    ADD_FAILURE() << "connected";
  } catch (const zorn::net::SocketError& e) {
    EXPECT_EQ(e.Message(), u"The server sent more than its reply before the TLS handshake");
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(sent, std::vector<std::string>{"AUTH TLS"});
}

// Require against a server without TLS: refused before the login, which the server never
// sees (its log of commands); auto goes on in plain text and says so; off never asks.
TEST_F(FtpTlsTest, ThePolicyDecidesWhatAServerWithoutTlsGets) {
  Use("witness", TlsPolicy::Require);
  try {
    client.Connect();
    ADD_FAILURE() << "connected";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message().rfind(u"The file server 127.0.0.1 does not offer TLS (AUTH TLS: 500 ", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(sent, std::vector<std::string>{"AUTH TLS"});
  const std::string log = zorn::test::FtpServerLog();
  EXPECT_NE(log.find("witness: AUTH"), std::string::npos) << log;
  EXPECT_EQ(log.find("witness: USER"), std::string::npos) << log;
  EXPECT_EQ(log.find("witness: PASS"), std::string::npos) << log;

  sent.clear();
  ConnectToInstallDir("plain", TlsPolicy::Auto);
  EXPECT_FALSE(client.Protected());
  EXPECT_EQ(client.ProtectionText(), u"plain FTP, not protected: the server does not offer TLS");
  EXPECT_EQ(connected_text, u"Connected, plain FTP, not protected: the server does not offer TLS.");
  EXPECT_EQ(Download(u"binary.bin"), PatternBytes(70000));
  EXPECT_EQ(IndexOfSent("AUTH TLS"), 0u);
  client.Disconnect();

  sent.clear();
  ConnectToInstallDir("tls", TlsPolicy::Off);
  EXPECT_FALSE(client.Protected());
  EXPECT_EQ(client.ProtectionText(), u"plain FTP, not protected: TLS is switched off");
  EXPECT_FALSE(Sent("AUTH"));
  EXPECT_EQ(Download(u"size1000.bin"), PatternBytes(1000));
}

// Under auto, a server that completed TLS with a trusted certificate is remembered; one
// remembered answers plain later (here: the record names the plain server's port, as if it
// had offered TLS yesterday): refused before the login, which its log never shows. A
// refused certificate is not remembered.
TEST_F(FtpTlsTest, AServerThatOfferedTlsBeforeIsRefusedWhenItAnswersPlain) {
  std::set<std::pair<std::u16string, uint16_t>> seen;
  auto remember = [&](const std::u16string& host, uint16_t port) { seen.insert({host, port}); };
  auto seenBefore = [&](const std::u16string& host, uint16_t port) {
    return seen.contains({host, port});
  };
  for (const char* kind : {"tls", "tlsselfsigned"}) {
    Use(kind, TlsPolicy::Auto);
    client.TlsSeenBefore = seenBefore;
    client.TlsSeenNow = remember;
    try {
      client.Connect();
      client.Disconnect();
    } catch (const CertificateError&) {
    }
  }
  EXPECT_EQ(seen, (std::set<std::pair<std::u16string, uint16_t>>{
                      {u"127.0.0.1", FtpServerPort("tls")}}));

  seen.insert({u"127.0.0.1", FtpServerPort("witness")});
  sent.clear();
  Use("witness", TlsPolicy::Auto);
  client.TlsSeenBefore = seenBefore;
  try {
    client.Connect();
    ADD_FAILURE() << "connected";
  } catch (const zorn::Error& e) {
    EXPECT_NE(e.Message().find(u"but this server offered TLS before: plain FTP is refused"),
              std::u16string::npos)
        << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(sent, std::vector<std::string>{"AUTH TLS"});
  const std::string log = zorn::test::FtpServerLog();
  EXPECT_EQ(log.find("witness: USER"), std::string::npos) << log;
  EXPECT_EQ(log.find("witness: PASS"), std::string::npos) << log;
}

// A stop during a protected download keeps the control connection in step; a download from
// an offset (REST) brings the rest; a reconnection keeps the policy and the protection.
TEST_F(FtpTlsTest, StopResumeAndReconnectWorkOverTls) {
  ConnectToInstallDir("tls", TlsPolicy::Require);
  client.OnWork = [&](WorkMode, int64_t count) {
    if (count >= 1) throw zorn::AbortError();
  };
  EXPECT_THROW(Download(u"big.bin"), zorn::AbortError);
  EXPECT_TRUE(Sent("ABOR"));
  client.OnWork = nullptr;
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(Download(u"binary.bin", 50000), PatternBytes(70000).substr(50000));

  client.Reconnect();
  EXPECT_TRUE(client.Protected());
  EXPECT_EQ(client.LastLogin()->tls, TlsPolicy::Require);
  client.ChangeDir(zorn::test::kFtpInstallDir);
  EXPECT_EQ(Download(u"size2000.bin"), PatternBytes(2000));
}

}  // namespace
