// What the tests of the FTP routines share: a client, the texts the routines show (caught
// from the plain-message sink), a temporary folder, a connection to one kind of the test
// servers that tests/net/with-ftp-servers started, and a record of the transfers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "FtpTestServers.h"
#include "base/Error.h"
#include "base/Hooks.h"
#include "util/FtpRoutines.h"

namespace zorn::test {

class FtpRoutinesFixture : public ::testing::Test {
 protected:
  FtpRoutinesFixture() {
    previous_sink_ = SetPlainMessageSink([this](const std::u16string& t) { shown.push_back(t); });
  }
  ~FtpRoutinesFixture() override { SetPlainMessageSink(std::move(previous_sink_)); }

  // FtpConnect to the server of that kind, as a run does: a fresh count of attempts, their
  // texts collected in errors.
  bool Connect(std::string_view kind, bool passive = true) {
    tries = 0;
    return FtpConnect(client, u"127.0.0.1", FtpServerPortText(kind), kFtpUser, kFtpPassword,
                      passive, tries, errors);
  }

  // Records the commands sent and the work events; a stop is pressed (as the window's stop
  // button does it) when the work count reaches stop_at.
  void WatchTransfers() {
    client.OnTranscript = [this](bool from_server, std::string_view line) {
      if (!from_server) sent.emplace_back(line);
    };
    client.OnWorkBegin = [this](net::WorkMode, int64_t) { ++begins; };
    client.OnWork = [this](net::WorkMode, int64_t count) {
      counts.push_back(count);
      if (stop_at > 0 && count >= stop_at) {
        stop_at = 0;
        client.Abort();
        throw AbortError();
      }
    };
    client.OnWorkEnd = [this](net::WorkMode) { ++ends; };
  }

  net::FtpClient client;
  std::vector<std::string> sent;
  std::vector<int64_t> counts;
  int begins = 0, ends = 0;
  int64_t stop_at = 0;  // a stop pressed when the work count reaches it
  int tries = 0;
  std::u16string errors = u"text of an earlier run";
  std::vector<std::u16string> shown;
  TempFolder temp;

 private:
  PlainMessageSink previous_sink_;
};

}  // namespace zorn::test
