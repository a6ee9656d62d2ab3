// The platform-independent part of the socket layer, and the conversion of an endpoint to
// and from the system's form, which both systems define alike.
#include "net/Socket.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/Hooks.h"
#include "net/SocketAddress.h"

#ifdef _WIN32
#include "sys/win.h"  // Winsock's sockaddr_in, htonl, ntohl
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace zorn::net {

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(e.address);
  a.sin_port = htons(e.port);
  return a;
}

Endpoint FromSockaddr(const sockaddr_in& a) {
  return Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

bool WaitKeepingWindowAlive(int timeout_ms, const std::function<bool(int ms)>& waitOnce) {
  if (!PumpsOnThisThread()) return waitOnce(timeout_ms > 0 ? timeout_ms : -1);
  // A slice short enough that the window answers at once to a person's eye.
  constexpr int kSliceMs = 50;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int slice = kSliceMs;
    if (timeout_ms > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return waitOnce(0);
      slice = static_cast<int>(std::min<long long>(left, kSliceMs));
    }
    if (waitOnce(slice)) return true;
    PumpMessages();
  }
}

std::string Endpoint::AddressText() const {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string Endpoint::ToString() const { return AddressText() + ":" + std::to_string(port); }

Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kInvalid);
  }
  return *this;
}

}  // namespace zorn::net
