// The socket layer on POSIX: blocking descriptors, poll() before every wait.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/Socket.h"
#include "net/SocketAddress.h"
#include "net/Winsock.h"

namespace zorn::net {

// POSIX sockets need no start.
WinsockSession::WinsockSession() : started_(true) {}
// Nothing was started, so there is nothing to undo here.
WinsockSession::~WinsockSession() = default;

namespace {

[[noreturn]] void Fail(const std::string& what, int error) {
  throw SocketError(Utf8ToUtf16(std::string(std::strerror(error)) + " (" + what + ")"));
}

// One wait until the descriptor is ready for events; false when the time limit passed
// (below 0: none).
bool WaitOnce(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    // A hang-up or an error on the descriptor also counts as ready, although it was not asked for;
    // the socket call that follows then reports it.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) Fail("waiting on a socket", errno);
  }
}

// Waits until the descriptor is ready for events; false when the time limit passed (0: none).
bool WaitFor(int fd, short events, int timeout_ms) {
  // On the window's thread a limit of 120 ms becomes waits of about 50, 50 and 20 ms and a last
  // look with 0; elsewhere it is a single wait, with 0 turned into -1 for poll().
  return WaitKeepingWindowAlive(timeout_ms, [&](int ms) { return WaitOnce(fd, events, ms); });
}

int NewTcpSocket() {
  // Close-on-exec keeps the descriptor out of programs this process starts, which would otherwise
  // hold the connection open after Close.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) Fail("creating a socket", errno);
  return fd;
}

// Before connect or listen: the window scale is agreed in the handshake.
void SetReceiveBuffer(int fd, int bytes) {
  if (bytes > 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
    Fail("setting a socket's receive buffer", errno);
}

void SetNonBlocking(int fd, bool on) {
  // The flags are read first so that only O_NONBLOCK changes.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0)
    Fail("setting a socket's mode", errno);
}

}  // namespace

Socket Socket::Connect(const std::string& host, uint16_t port, int timeout_ms) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The time limit does not cover this lookup, only the connect after it. No service is asked for,
  // so the port comes from the argument, and only the first address found is tried.
  const int r = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (r != 0 || found == nullptr) {
    // getaddrinfo has error codes of its own, which strerror would misread.
    throw SocketError(Utf8ToUtf16(std::string(::gai_strerror(r)) + " (resolving " + host + ")"));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const Endpoint to{ntohl(a->sin_addr.s_addr), port};
  ::freeaddrinfo(found);
  return Connect(to, timeout_ms);
}

Socket Socket::Connect(const Endpoint& to, int timeout_ms, int receive_buffer) {
  // Owned from here on, so every throw below closes the descriptor.
  Socket s(static_cast<Handle>(NewTcpSocket()));
  const int fd = static_cast<int>(s.handle_);
  SetReceiveBuffer(fd, receive_buffer);
  const std::string what = "connecting to " + to.ToString();
  const sockaddr_in a = ToSockaddr(to);
  // A blocking connect would wait as long as the system likes; in this mode it returns at once
  // with EINPROGRESS and the wait below applies our limit.
  SetNonBlocking(fd, true);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS) Fail(what, errno);
    if (!WaitFor(fd, POLLOUT, timeout_ms)) throw TimeoutError(Utf8ToUtf16("Timed out " + what));
    // Writable only means that the attempt has ended. A refused connection gets here too, and
    // SO_ERROR then holds ECONNREFUSED.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) Fail(what, error);
  }
  SetNonBlocking(fd, false);
  // Short commands go out at once instead of waiting for earlier data to be acknowledged. The
  // result is ignored, as the connection works without it.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

Socket Socket::Listen(uint32_t local_address, int receive_buffer) {
  Socket s(static_cast<Handle>(NewTcpSocket()));
  const int fd = static_cast<int>(s.handle_);
  SetReceiveBuffer(fd, receive_buffer);
  // Port 0 lets the system pick a free one; Local() tells which.
  const sockaddr_in a = ToSockaddr(Endpoint{local_address, 0});
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    Fail("binding a data port", errno);
  if (::listen(fd, 4) != 0) Fail("listening on a data port", errno);
  return s;
}

Socket Socket::Accept(int timeout_ms, Endpoint* peer) {
  const int fd = static_cast<int>(handle_);
  if (!WaitFor(fd, POLLIN, timeout_ms))
    throw TimeoutError(u"Timed out waiting for the server's data connection");
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int client;
  do {
    // The accepted descriptor does not inherit close-on-exec from the listening one, so the flag
    // is given again.
    client = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) Fail("accepting a data connection", errno);
  if (peer) *peer = FromSockaddr(a);
  return Socket(static_cast<Handle>(client));
}

// The limit holds for each wait, not for the whole of data. If send takes 4000 of 10000 bytes, the
// loop waits anew and offers the other 6000.
void Socket::SendAll(std::string_view data, int timeout_ms) {
  const int fd = static_cast<int>(handle_);
  while (!data.empty()) {
    if (!WaitFor(fd, POLLOUT, timeout_ms)) throw TimeoutError(u"Timed out sending");
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process; this way it fails with EPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Fail("sending", errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// As 0 stands for the end of the stream, size must be above 0, or an empty read would look like
// the end.
size_t Socket::Receive(void* buffer, size_t size, int timeout_ms) {
  const int fd = static_cast<int>(handle_);
  for (;;) {
    if (!WaitFor(fd, POLLIN, timeout_ms)) throw TimeoutError(u"Read timed out");
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR && errno != EAGAIN) Fail("receiving", errno);
  }
}

Endpoint Socket::Local() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("reading a socket's address", errno);
  return FromSockaddr(a);
}

Endpoint Socket::Peer() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("reading a peer's address", errno);
  return FromSockaddr(a);
}

void Socket::Close() noexcept {
  if (handle_ != kInvalid) ::close(static_cast<int>(handle_));
  // Makes a second Close, or the destructor after it, do nothing; the descriptor's number may by
  // then belong to another open file.
  handle_ = kInvalid;
}

}  // namespace zorn::net
