// The TCP connect probe against a real listener, a closed port and a listener whose
// queue is full (its connections never complete).
#include <gtest/gtest.h>

#include "../../support/Listener.h"
#include "net/probe/TcpProbe.h"

namespace {

using namespace std::chrono_literals;
using zorn::net::ProbeTcp;

TEST(TcpProbe, ConnectsToAListeningPort) {
  zorn::test::Listener listener;
  const auto result = ProbeTcp(u"127.0.0.1", listener.port(), 1000ms);
  EXPECT_TRUE(result.connected);
  EXPECT_EQ(result.error, u"");
}

TEST(TcpProbe, ClosedPortFailsWithAOneLineMessage) {
  const auto result = ProbeTcp(u"127.0.0.1", zorn::test::RefusingPort(), 1000ms);
  EXPECT_FALSE(result.connected);
  EXPECT_NE(result.error, u"");
  EXPECT_EQ(result.error.find_first_of(u"\r\n"), std::u16string::npos);
}

TEST(TcpProbe, GivesUpWhenTheConnectionDoesNotComplete) {
  // With a backlog of 0 the queue holds one connection; later handshakes are dropped.
  zorn::test::Listener listener(0);
  ProbeTcp(u"127.0.0.1", listener.port(), 1000ms);
  ProbeTcp(u"127.0.0.1", listener.port(), 1000ms);
  const auto result = ProbeTcp(u"127.0.0.1", listener.port(), 300ms);
  EXPECT_FALSE(result.connected);
  EXPECT_EQ(result.error, u"Connect timed out.");
}

}  // namespace
