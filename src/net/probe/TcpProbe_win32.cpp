// The TCP connect probe on Winsock: a non-blocking connect awaited with select.
#include "net/probe/TcpProbe.h"

#include <memory>

#include "net/Winsock.h"
#include "sys/win.h"

namespace zorn::net {
namespace {

struct AddrInfoFree {
  void operator()(ADDRINFOW* info) const { ::FreeAddrInfoW(info); }
};

// The system's text for a Winsock error on one line.
ProbeResult Failure(int error) {
  std::u16string text = sys::U(sys::SystemMessage(static_cast<DWORD>(error)));
  // Each line-break character becomes one space, so a CR LF pair leaves two.
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  return {false, text};
}

}  // namespace

ProbeResult ProbeTcp(const std::u16string& host, uint16_t port,
                     std::chrono::milliseconds timeout) {
  // Declared first so that it is destroyed last: the socket and the address list below must be
  // released while Winsock is still started.
  const WinsockSession winsock;  // each probe starts and ends its own use of Winsock
  if (!winsock.Started()) return Failure(winsock.Error());

  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const std::wstring service = std::to_wstring(port);
  // GetAddrInfoW returns its error as a Winsock code, so Failure can word it like the others.
  if (int rc = ::GetAddrInfoW(sys::WP(host), service.c_str(), &hints, &found); rc != 0)
    return Failure(rc);
  const std::unique_ptr<ADDRINFOW, AddrInfoFree> info(found);

  sys::unique_socket socket(::socket(info->ai_family, info->ai_socktype, info->ai_protocol));
  if (!socket) return Failure(::WSAGetLastError());
  u_long nonBlocking = 1;
  ::ioctlsocket(socket.get(), FIONBIO, &nonBlocking);
  if (::connect(socket.get(), info->ai_addr, static_cast<int>(info->ai_addrlen)) == 0)
    return {true, {}};
  // WSAEWOULDBLOCK means the connect is under way and select can wait for it.
  if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) return Failure(error);

  // Winsock reports a finished connect in the write set and a failed one in the exception set, so
  // both are watched; with the write set alone, a refused connect would look like a timeout.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.get(), &writable);
  FD_SET(socket.get(), &failed);
  const auto ms = timeout.count();
  // timeval takes seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  const int ready = ::select(0, nullptr, &writable, &failed, &limit);
  if (ready == 0) return {false, u"Connect timed out."};
  if (ready == SOCKET_ERROR) return Failure(::WSAGetLastError());
  // select leaves in the sets only the sockets that are ready, so membership now means the connect
  // failed.
  if (FD_ISSET(socket.get(), &failed)) {
    int error = 0;
    int length = sizeof error;
    ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    // The socket is known to have failed here, so an error of 0 is replaced by a refusal rather
    // than worded as success.
    return Failure(error != 0 ? error : WSAECONNREFUSED);
  }
  return {true, {}};
}

}  // namespace zorn::net
