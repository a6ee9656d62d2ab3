// A TCP connect probe: opens a connection to an IPv4 host and port within a time limit and
// closes it again at once. Nothing is sent or read.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zorn::net {

struct ProbeResult {
  bool connected = false;
  std::u16string error;  // one line, empty when connected
};

// The host is a dotted IPv4 address or a name (resolved before the time limit starts).
ProbeResult ProbeTcp(const std::u16string& host, uint16_t port,
                     std::chrono::milliseconds timeout);

}  // namespace zorn::net
