// A TCP listener on 127.0.0.1 for tests of connecting code, on Winsock or POSIX sockets.
#pragma once

#include <cstdint>

#include "net/Winsock.h"

#ifdef _WIN32
#include "sys/win.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zorn::test {

class Listener {
 public:
  // Listens with the given backlog; nothing is ever accepted.
  explicit Listener(int backlog = 8) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, backlog);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { Close(); }

  uint16_t port() const { return port_; }

  // Stops listening; the port then refuses connections.
  void Close() {
#ifdef _WIN32
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
#else
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
#endif
  }

 private:
  net::WinsockSession winsock_;  // before the socket, which it outlives
#ifdef _WIN32
  SOCKET socket_ = INVALID_SOCKET;
#else
  int socket_ = -1;
#endif
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
inline uint16_t RefusingPort() {
  Listener listener;
  return listener.port();
}

}  // namespace zorn::test
