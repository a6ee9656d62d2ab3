// What the tests of the FTP routines share: a client, the texts the routines show (caught
// from the plain-message sink), a temporary folder, and a connection to one kind of the test
// servers that tests/net/with-ftp-servers started.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "FtpTestServers.h"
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

  net::FtpClient client;
  int tries = 0;
  std::u16string errors = u"text of an earlier run";
  std::vector<std::u16string> shown;
  TempFolder temp;

 private:
  PlainMessageSink previous_sink_;
};

}  // namespace zorn::test
