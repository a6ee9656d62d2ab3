// The socket layer on Windows: Winsock, started once per process; blocking sockets with
// select() before every wait.
#include <algorithm>
#include <climits>

#include "net/Socket.h"
#include "net/SocketAddress.h"
#include "net/Winsock.h"
#include "sys/win.h"

namespace zorn::net {

WinsockSession::WinsockSession() {
  WSADATA data;
  // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before Winsock is
  // up.
  error_ = ::WSAStartup(MAKEWORD(2, 2), &data);
  started_ = error_ == 0;
}

WinsockSession::~WinsockSession() {
  // Only a successful start may be balanced by a cleanup.
  if (started_) ::WSACleanup();
}

namespace {

// Winsock is started on first use and stays up for the life of the process.
void EnsureWinsock() {
  // The static is constructed once, even when several threads arrive together. A failed start is
  // remembered too: each later call throws without trying again.
  static const WinsockSession winsock;
  if (!winsock.Started()) throw SocketError(u"Winsock could not be started");
}

// Callers pass WSAGetLastError() or a code a function returned; Winsock's codes are system error
// codes, so SystemMessage gets them unchanged.
[[noreturn]] void Fail(const std::string& what, int error) {
  throw SocketError(sys::U(sys::SystemMessage(static_cast<DWORD>(error))) + u" (" +
                    Utf8ToUtf16(what) + u")");
}

enum class Wait { Read, Write };

// One wait until the socket is ready; false when the time limit passed (below 0: none). A
// failed connect shows as an exception condition, which counts as ready (SO_ERROR tells the
// rest).
bool WaitOnce(SOCKET s, Wait wait, int timeout_ms) {
  // select() overwrites the sets it is given, so they are filled anew for every wait.
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  // Seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Below 0 the value is not used, as
  // select() then gets a null pointer and waits without limit.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int r =
      ::select(0, wait == Wait::Read ? &ready : nullptr, wait == Wait::Write ? &ready : nullptr,
               &failed, timeout_ms >= 0 ? &limit : nullptr);
  if (r == SOCKET_ERROR) Fail("waiting on a socket", ::WSAGetLastError());
  return r > 0;
}

// Waits until the socket is ready; false when the time limit passed (0: none).
bool WaitFor(SOCKET s, Wait wait, int timeout_ms) {
  return WaitKeepingWindowAlive(timeout_ms, [&](int ms) { return WaitOnce(s, wait, ms); });
}

// Connect to an endpoint and Listen both get their socket here, which makes sure Winsock is up
// before their first call. The result closes itself if a later step throws.
sys::unique_socket NewTcpSocket() {
  EnsureWinsock();
  sys::unique_socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) Fail("creating a socket", ::WSAGetLastError());
  return s;
}

// Before connect or listen: the window scale is agreed in the handshake.
void SetReceiveBuffer(SOCKET s, int bytes) {
  if (bytes > 0 && ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                                sizeof bytes) != 0)
    Fail("setting a socket's receive buffer", ::WSAGetLastError());
}

void SetNonBlocking(SOCKET s, bool on) {
  u_long mode = on ? 1 : 0;
  if (::ioctlsocket(s, FIONBIO, &mode) != 0) Fail("setting a socket's mode", ::WSAGetLastError());
}

}  // namespace

Socket Socket::Connect(const std::string& host, uint16_t port, int timeout_ms) {
  // The name is resolved before any socket is created, so Winsock has to be started here as well.
  EnsureWinsock();
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  const std::wstring name = sys::W(Utf8ToUtf16(host));
  // The lookup blocks outside the time limit, which covers only the connect. The first address
  // found is the one used, and it is copied out before the list is freed.
  const int r = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
  if (r != 0 || found == nullptr) Fail("resolving " + host, r);
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const Endpoint to{ntohl(a->sin_addr.s_addr), port};
  ::FreeAddrInfoW(found);
  return Connect(to, timeout_ms);
}

Socket Socket::Connect(const Endpoint& to, int timeout_ms, int receive_buffer) {
  // The guard owns the socket until the last line releases it into the returned Socket, so a
  // failure or timeout on the way closes it.
  sys::unique_socket s = NewTcpSocket();
  SetReceiveBuffer(s.get(), receive_buffer);
  const std::string what = "connecting to " + to.ToString();
  const sockaddr_in a = ToSockaddr(to);
  // Lets connect return at once, so that the wait below can apply the time limit and keep the
  // window answering.
  SetNonBlocking(s.get(), true);
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int error = ::WSAGetLastError();
    // Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX has EINPROGRESS.
    if (error != WSAEWOULDBLOCK) Fail(what, error);
    if (!WaitFor(s.get(), Wait::Write, timeout_ms))
      throw TimeoutError(Utf8ToUtf16("Timed out " + what));
    // The wait also ends for a failed attempt, through the exception set; SO_ERROR tells the two
    // apart, with 0 for a connection made.
    int status = 0;
    int len = sizeof status;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &len) != 0)
      status = ::WSAGetLastError();
    if (status != 0) Fail(what, status);
  }
  // The later sends and receives expect a blocking socket again.
  SetNonBlocking(s.get(), false);
  const BOOL one = TRUE;
  ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return Socket(static_cast<Handle>(s.release()));
}

Socket Socket::Listen(uint32_t local_address, int receive_buffer) {
  sys::unique_socket s = NewTcpSocket();
  SetReceiveBuffer(s.get(), receive_buffer);
  // With port 0 the system picks a free port, which Local() reads back for the caller.
  const sockaddr_in a = ToSockaddr(Endpoint{local_address, 0});
  if (::bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    Fail("binding a data port", ::WSAGetLastError());
  if (::listen(s.get(), 4) != 0) Fail("listening on a data port", ::WSAGetLastError());
  return Socket(static_cast<Handle>(s.release()));
}

Socket Socket::Accept(int timeout_ms, Endpoint* peer) {
  const auto s = static_cast<SOCKET>(handle_);
  if (!WaitFor(s, Wait::Read, timeout_ms))
    throw TimeoutError(u"Timed out waiting for the server's data connection");
  sockaddr_in a{};
  int len = sizeof a;
  const SOCKET client = ::accept(s, reinterpret_cast<sockaddr*>(&a), &len);
  if (client == INVALID_SOCKET) Fail("accepting a data connection", ::WSAGetLastError());
  // A caller that does not need the address may pass null.
  if (peer) *peer = FromSockaddr(a);
  return Socket(static_cast<Handle>(client));
}

void Socket::SendAll(std::string_view data, int timeout_ms) {
  const auto s = static_cast<SOCKET>(handle_);
  while (!data.empty()) {
    if (!WaitFor(s, Wait::Write, timeout_ms)) throw TimeoutError(u"Timed out sending");
    // Winsock takes the length as an int. Of 3221225472 bytes the first call offers 2147483647,
    // and the loop goes on with whatever was not taken, under a fresh time limit for each wait.
    const int n =
        ::send(s, data.data(), static_cast<int>(std::min<size_t>(data.size(), INT_MAX)), 0);
    if (n == SOCKET_ERROR) {
      const int error = ::WSAGetLastError();
      if (error == WSAEWOULDBLOCK || error == WSAEINTR) continue;
      Fail("sending", error);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

size_t Socket::Receive(void* buffer, size_t size, int timeout_ms) {
  const auto s = static_cast<SOCKET>(handle_);
  for (;;) {
    if (!WaitFor(s, Wait::Read, timeout_ms)) throw TimeoutError(u"Read timed out");
    const int n =
        ::recv(s, static_cast<char*>(buffer), static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    // 0 is passed on as the end of the stream, so callers must ask for at least one byte. Only a
    // wait that proved premature or was interrupted goes round again.
    if (n != SOCKET_ERROR) return static_cast<size_t>(n);
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINTR) Fail("receiving", error);
  }
}

Endpoint Socket::Local() const {
  sockaddr_in a{};
  int len = sizeof a;
  if (::getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("reading a socket's address", ::WSAGetLastError());
  return FromSockaddr(a);
}

// Throws when the socket is not connected, a listening one included.
Endpoint Socket::Peer() const {
  sockaddr_in a{};
  int len = sizeof a;
  if (::getpeername(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("reading a peer's address", ::WSAGetLastError());
  return FromSockaddr(a);
}

void Socket::Close() noexcept {
  if (handle_ != kInvalid) ::closesocket(static_cast<SOCKET>(handle_));
  // Forgetting the handle makes a repeated Close harmless; Windows may soon give the same value to
  // a new socket.
  handle_ = kInvalid;
}

}  // namespace zorn::net
