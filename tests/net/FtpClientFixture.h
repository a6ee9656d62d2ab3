// What the tests of the FTP client share: a client for one kind of the test servers that
// tests/net/with-ftp-servers started, the commands it sent and the replies it got.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FtpTestServers.h"
#include "net/FtpClient.h"

namespace zorn::test {

// Wires one FtpClient to a test server and records its transcript line by line. A test calls Use
// or ConnectToInstallDir, runs commands on the client, then searches the recorded lines by prefix
// or part. The records keep growing across reconnections, so a test that cares only about the
// latest commands has to clear them itself.
class FtpClientFixture : public ::testing::Test {
 protected:
  void Use(std::string_view kind, bool passive = true) {
    client.Host = u"127.0.0.1";
    client.Port = FtpServerPort(kind);
    client.Username = kFtpUser;
    client.Password = kFtpPassword;
    client.Passive = passive;
    client.OnTranscript = [this](bool from_server, std::string_view line) {
      (from_server ? received : sent).emplace_back(line);
    };
  }

  void ConnectToInstallDir(std::string_view kind, bool passive = true) {
    Use(kind, passive);
    client.Connect();
    client.ChangeDir(kFtpInstallDir);
  }

  std::string Download(const std::u16string& name, int64_t offset = 0) {
    std::string data;
    // Get hands over the data in pieces, which are joined here; if it throws, the pieces received
    // so far are lost with the local string.
    client.Get(name, [&](const char* p, size_t n) { data.append(p, n); }, offset);
    return data;
  }

  bool Sent(std::string_view prefix) const {
    return std::any_of(sent.begin(), sent.end(),
                       [&](const auto& s) { return s.starts_with(prefix); });
  }
  bool Received(std::string_view part) const {
    return std::any_of(received.begin(), received.end(),
                       [&](const auto& s) { return s.find(part) != std::string::npos; });
  }
  // With no match the result is sent.size(), which is greater than the index of any recorded
  // command.
  size_t IndexOfSent(std::string_view prefix) const {
    return std::find_if(sent.begin(), sent.end(),
                        [&](const auto& s) { return s.starts_with(prefix); }) -
           sent.begin();
  }

  net::FtpClient client;
  std::vector<std::string> sent;
  std::vector<std::string> received;
};

}  // namespace zorn::test
