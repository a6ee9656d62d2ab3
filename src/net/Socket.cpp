// The platform-independent part of the socket layer, and the conversion of an endpoint to
// and from the system's form, which both systems define alike.
#include "net/Socket.h"

#include <utility>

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
