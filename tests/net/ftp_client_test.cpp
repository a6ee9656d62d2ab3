// The FTP client against real pyftpdlib servers (started by with-ftp-servers).
#include <gtest/gtest.h>

#include <algorithm>

#include "FtpClientFixture.h"
#include "base/Error.h"
#include "net/FtpClient.h"

namespace {

using zorn::net::FtpClient;
using zorn::net::FtpReplyError;
using zorn::net::FtpStatus;
using zorn::net::WorkMode;
using zorn::test::FtpServerPort;
using zorn::test::PatternBytes;

using FtpClientTest = zorn::test::FtpClientFixture;

// Every byte arrives as the server has it (bare CR and LF included), in both modes, with
// the type set to binary before the download and the work events in order.
TEST_F(FtpClientTest, DownloadsByteForByteInPassiveAndActiveMode) {
  const struct {
    std::u16string name;
    std::string content;
  } files[] = {
      {u"binary.bin", PatternBytes(70000)},
      {u"empty.bin", ""},
      {u"한글 파일.txt", "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94\n"},
  };
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    sent.clear();
    ConnectToInstallDir("plain", passive);
    EXPECT_EQ(client.Size(u"binary.bin"), 70000);
    for (const auto& f : files) {
      SCOPED_TRACE(zorn::Utf16ToUtf8(f.name));
      std::vector<std::string> events;
      int64_t last_count = 0;
      bool counts_rise = true;
      client.OnWorkBegin = [&](WorkMode, int64_t) { events.push_back("begin"); };
      client.OnWork = [&](WorkMode mode, int64_t count) {
        counts_rise = counts_rise && mode == WorkMode::Read && count > last_count;
        last_count = count;
      };
      client.OnWorkEnd = [&](WorkMode) { events.push_back("end"); };
      last_count = 0;
      EXPECT_EQ(Download(f.name), f.content);
      EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
      EXPECT_TRUE(counts_rise);
      EXPECT_EQ(last_count, static_cast<int64_t>(f.content.size()));
    }
    EXPECT_TRUE(Sent(passive ? "PASV" : "PORT "));
    EXPECT_LT(IndexOfSent("TYPE I"), IndexOfSent("RETR "));
    EXPECT_FALSE(Sent("TYPE A"));
    client.Disconnect();
  }
}

// The PASV reply names 127.0.0.2; the data connection still goes to the server.
TEST_F(FtpClientTest, PassiveDataGoesToTheServerWhateverPasvNames) {
  ConnectToInstallDir("masquerade");
  EXPECT_EQ(Download(u"binary.bin"), PatternBytes(70000));
  EXPECT_TRUE(Received("(127,0,0,2,"));
}

// A stranger reaches the data port first; only the server's connection is taken.
TEST_F(FtpClientTest, ActiveModeTakesDataOnlyFromTheServer) {
  ConnectToInstallDir("intruder", false);
  EXPECT_EQ(Download(u"binary.bin"), PatternBytes(70000));
  EXPECT_TRUE(Sent("(data connection from 127.0.0.2:"));
}

TEST_F(FtpClientTest, FallsBackToEpsvWhenPasvIsRefused) {
  ConnectToInstallDir("nopasv");
  EXPECT_EQ(Download(u"size1000.bin"), PatternBytes(1000));
  EXPECT_EQ(Download(u"size2000.bin"), PatternBytes(2000));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "PASV"), 1);  // asked once per connection
  EXPECT_TRUE(Sent("EPSV"));
}

TEST_F(FtpClientTest, SizeIsMinusOneWhenTheServerGivesNone) {
  ConnectToInstallDir("nosize");
  EXPECT_EQ(client.Size(u"size1000.bin"), -1);
  client.Disconnect();
  ConnectToInstallDir("plain");
  EXPECT_EQ(client.Size(u"missing.bin"), -1);
  EXPECT_EQ(client.Size(u"size2000.bin"), 2000);
}

// What a server may make a download bring: no more than its size, which a server that tells
// none has set by the client's limit; and no trickle below the low-speed limit (the
// throttled server sends 256 KiB a second, the limit here asks for 1 MiB a second over
// 1.5 s): such a download is cut as a lost link is, and the connection serves on.
TEST_F(FtpClientTest, ADownloadPastItsLimitsIsRefusedOrCut) {
  ConnectToInstallDir("nosize");
  client.MaxUnsizedDownload = 1000;
  try {
    Download(u"binary.bin");
    ADD_FAILURE() << "downloaded";
  } catch (const zorn::Error& e) {
    EXPECT_EQ(e.Message(),
              u"binary.bin is larger than the 1000 bytes a download of no known size may bring");
  }
  client.MaxUnsizedDownload = 70000;
  EXPECT_EQ(Download(u"binary.bin"), zorn::test::PatternBytes(70000));
  client.Disconnect();

  ConnectToInstallDir("throttled");
  client.LowSpeedLimit = 1024 * 1024;
  client.LowSpeedTimeMs = 1500;
  try {
    Download(u"big.bin");
    ADD_FAILURE() << "downloaded";
  } catch (const zorn::net::TransferCutError& e) {
    EXPECT_EQ(e.Message().rfind(u"The download of big.bin was cut: fewer than 1048576 bytes a "
                                u"second for ", 0),
              0u)
        << e.what();
  }
  client.LowSpeedLimit = 1024;  // the run's: a slow link is no trickle
  EXPECT_EQ(Download(u"size2000.bin"), zorn::test::PatternBytes(2000));
}

// A range's data connection advertises a quarter of the range as its window, within 16 KiB
// and 256 KiB.
TEST(RangeReceiveBuffer, AQuarterOfTheRangeWithinItsBounds) {
  const struct {
    int64_t length;
    int buffer;
  } cases[] = {
      {0, 16 * 1024},          {1, 16 * 1024},          {64 * 1024, 16 * 1024},
      {64 * 1024 + 4, 16 * 1024 + 1}, {400 * 1024, 100 * 1024}, {1024 * 1024, 256 * 1024},
      {int64_t{5} << 30, 256 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(zorn::net::RangeReceiveBuffer(c.length), c.buffer);
  }
}

TEST_F(FtpClientTest, ErrorRepliesKeepTheConnection) {
  ConnectToInstallDir("plain");
  try {
    Download(u"missing.bin");
    ADD_FAILURE() << "no error";
  } catch (const FtpReplyError& e) {
    EXPECT_EQ(e.Code(), 550);
  }
  EXPECT_THROW(client.ChangeDir(u"/no/such/folder"), FtpReplyError);
  ASSERT_TRUE(client.Connected());
  EXPECT_EQ(Download(u"size1000.bin"), PatternBytes(1000));

  std::vector<std::u16string> listing;
  client.List(listing);
  EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                          [](const auto& l) { return l.ends_with(u" size2000.bin"); }));
  EXPECT_TRUE(std::any_of(listing.begin(), listing.end(),
                          [](const auto& l) { return l.ends_with(u" 한글 파일.txt"); }));
}

// Nothing of a name with a line break reaches the server.
TEST_F(FtpClientTest, RefusesArgumentsThatWouldEndTheCommand) {
  ConnectToInstallDir("plain");
  const size_t before = sent.size();
  EXPECT_THROW(client.ChangeDir(u"x\r\nDELE binary.bin"), zorn::Error);
  EXPECT_THROW(Download(u"x\nDELE binary.bin"), zorn::Error);
  EXPECT_EQ(sent.size(), before);
  EXPECT_TRUE(client.Connected());
}

// The refusal names the command; a password never appears in an error text.
TEST_F(FtpClientTest, RefusalOfAPasswordDoesNotShowIt) {
  Use("plain");
  client.Password = u"secret\r\npart";
  try {
    client.Connect();
    FAIL() << "connected";
  } catch (const zorn::Error& e) {
    EXPECT_NE(e.Message().find(u"PASS"), std::u16string::npos);
    EXPECT_EQ(e.Message().find(u"secret"), std::u16string::npos);
    EXPECT_EQ(e.Message().find(u"part"), std::u16string::npos);
  }
  EXPECT_TRUE(sent.empty());
}

TEST_F(FtpClientTest, FailedConnectionsLeaveTheClientUnconnected) {
  const struct {
    const char* kind;
    std::u16string password;
    int reply;  // the server's reply code in the error, 0 for a network error
  } cases[] = {
      {"plain", u"wrong", 530},
      {"refused", zorn::test::kFtpPassword, 0},
      {"silent", zorn::test::kFtpPassword, 0},  // answers never: the read time-out ends it
      {"refuseonce", zorn::test::kFtpPassword, 421},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    FtpClient fresh;
    fresh.Host = u"127.0.0.1";
    fresh.Port = FtpServerPort(c.kind);
    fresh.Username = zorn::test::kFtpUser;
    fresh.Password = c.password;
    fresh.ConnectTimeout = 1000;
    fresh.ReadTimeout = 500;
    std::vector<FtpStatus> statuses;
    fresh.OnStatus = [&](FtpStatus s, const std::u16string&) { statuses.push_back(s); };
    try {
      fresh.Connect();
      ADD_FAILURE() << "connected";
    } catch (const FtpReplyError& e) {
      EXPECT_EQ(e.Code(), c.reply);
    } catch (const zorn::Error& e) {
      EXPECT_EQ(c.reply, 0) << e.what();
    }
    EXPECT_FALSE(fresh.Connected());
    EXPECT_EQ(statuses.front(), FtpStatus::Connecting);
    EXPECT_THROW(fresh.Size(u"binary.bin"), zorn::Error);
  }
  // The refusing-once server serves the next connection.
  ConnectToInstallDir("refuseonce");
  EXPECT_TRUE(client.Connected());
}

TEST_F(FtpClientTest, StatusEventsCarryTheClientsTexts) {
  Use("plain");
  std::vector<std::pair<FtpStatus, std::u16string>> statuses;
  client.OnStatus = [&](FtpStatus s, const std::u16string& text) {
    statuses.emplace_back(s, text);
  };
  client.Connect();
  client.Disconnect();
  client.Disconnect();  // nothing more when not connected
  const std::vector<std::pair<FtpStatus, std::u16string>> expected = {
      {FtpStatus::Connecting, u"Connecting to 127.0.0.1."},
      {FtpStatus::Connected, u"Connected, plain FTP, not protected: the server does not offer TLS."},
      {FtpStatus::Disconnecting, u"Disconnecting."},
      {FtpStatus::Disconnected, u"Disconnected."},
  };
  EXPECT_EQ(statuses, expected);
  EXPECT_FALSE(client.Connected());
  EXPECT_TRUE(Sent("QUIT"));
  EXPECT_FALSE(Sent("PASS zorn-pass"));  // the transcript masks the password
}

// A stop during a download ends it with AbortError; the connection stays in step, so the
// next download on it works (the installer's retry runs without reconnecting).
TEST_F(FtpClientTest, StopEndsTheDownloadAndKeepsTheConnection) {
  const struct {
    const char* kind;
    int64_t stop_after;  // bytes received before the stop
    bool by_throwing;    // the handler throws AbortError, or only calls Abort()
  } cases[] = {
      {"throttled", 1, true},
      {"throttled", 1, false},
      {"plain", 1, true},
      {"plain", 4 * 1024 * 1024, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.stop_after));
    ConnectToInstallDir(c.kind);
    int ends = 0;
    int64_t received_bytes = 0;
    client.OnWork = [&](WorkMode, int64_t count) {
      received_bytes = count;
      if (count >= c.stop_after) {
        client.Abort();
        if (c.by_throwing) throw zorn::AbortError();
      }
    };
    client.OnWorkEnd = [&](WorkMode) { ++ends; };
    EXPECT_THROW(Download(u"big.bin"), zorn::AbortError);
    EXPECT_EQ(ends, 1);
    EXPECT_LT(received_bytes, 8 * 1024 * 1024);
    EXPECT_TRUE(Sent("ABOR"));
    client.OnWork = nullptr;
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(Download(u"size2000.bin"), PatternBytes(2000));
    EXPECT_EQ(client.Size(u"size1000.bin"), 1000);
    client.Disconnect();
  }
}

// A handler that disconnects the client in the middle of a download (the window pumps
// messages inside its handlers) ends the download with an error, not a crash.
TEST_F(FtpClientTest, DisconnectFromInsideAWorkEventEndsTheDownload) {
  ConnectToInstallDir("plain");
  client.OnWork = [&](WorkMode, int64_t) {
    client.Disconnect();
    client.Connect();  // a new connection: the old download must not use it
  };
  EXPECT_THROW(Download(u"big.bin"), zorn::Error);
  client.OnWork = nullptr;
  ASSERT_TRUE(client.Connected());
  client.ChangeDir(zorn::test::kFtpInstallDir);
  EXPECT_EQ(Download(u"size1000.bin"), PatternBytes(1000));
}

// A range of a file: REST at its start, exactly its bytes, the transfer stopped early; the
// server's answer to the early close is read, so the connection goes on in step. Ranges in
// the middle of a large file, at its start and up to its very end, in both modes.
TEST_F(FtpClientTest, RangesArriveExactlyAndTheConnectionGoesOn) {
  const std::string big = PatternBytes(8 * 1024 * 1024);
  const struct {
    int64_t offset;
    int64_t length;
  } ranges[] = {{1000000, 7000}, {0, 300}, {5000000, 2000000}, {8 * 1024 * 1024 - 10, 10}};
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    ConnectToInstallDir("plain", passive);
    for (const auto& r : ranges) {
      SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.length));
      sent.clear();
      std::string data;
      int64_t last_count = 0;
      client.OnWork = [&](WorkMode, int64_t count) { last_count = count; };
      client.GetRange(u"big.bin", r.offset, r.length,
                      [&](const char* p, size_t n) { data.append(p, n); });
      EXPECT_EQ(data, big.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.length)));
      EXPECT_EQ(last_count, r.offset + r.length);
      EXPECT_EQ(Sent("REST "), r.offset > 0);
      EXPECT_FALSE(Sent("SIZE"));
      EXPECT_FALSE(Sent("ABOR"));
      EXPECT_EQ(client.Size(u"size1000.bin"), 1000);  // the next reply is the next command's
    }
    client.Disconnect();
  }
}

TEST_F(FtpClientTest, ARangeTheServerCannotGiveFails) {
  ConnectToInstallDir("plain");
  auto nothing = [](const char*, size_t) {};
  // Past the file's end: the transfer ends before the range does.
  EXPECT_THROW(client.GetRange(u"size1000.bin", 900, 200, nothing), zorn::net::TransferCutError);
  EXPECT_THROW(client.GetRange(u"size1000.bin", 1000, 1, nothing), zorn::net::TransferCutError);
  EXPECT_THROW(client.GetRange(u"size1000.bin", 0, 0, nothing), zorn::Error);
  EXPECT_EQ(client.Size(u"size1000.bin"), 1000);
  client.Disconnect();
  // A server that does not know REST says so.
  ConnectToInstallDir("restless");
  try {
    client.GetRange(u"size1000.bin", 100, 10, nothing);
    ADD_FAILURE() << "REST taken";
  } catch (const FtpReplyError& e) {
    EXPECT_EQ(e.Code() / 100, 5);
  }
  EXPECT_EQ(client.Size(u"size1000.bin"), 1000);
}

}  // namespace
