// The TCP connect probe on POSIX sockets: a non-blocking connect awaited with poll.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/utf.h"
#include "net/probe/TcpProbe.h"

namespace zorn::net {
namespace {

struct AddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

// Owns one descriptor. Copying is barred because two owners would close the same number twice, and
// by then it might belong to another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Takes the error number as a value, so errno is read before any later call can change it.
ProbeResult Failure(int error) { return {false, Utf8ToUtf16(std::strerror(error)) + u"."}; }

}  // namespace

ProbeResult ProbeTcp(const std::u16string& host, uint16_t port,
                     std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(Utf16ToUtf8(host).c_str(), service.c_str(), &hints, &found);
      rc != 0)
    return {false, Utf8ToUtf16(::gai_strerror(rc)) + u"."};
  // Taken over only after getaddrinfo succeeded; from here each return frees the list.
  const std::unique_ptr<addrinfo, AddrInfoFree> info(found);

  Fd socket(::socket(info->ai_family, info->ai_socktype | SOCK_CLOEXEC, info->ai_protocol));
  if (socket.get() < 0) return Failure(errno);
  ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
  if (::connect(socket.get(), info->ai_addr, info->ai_addrlen) == 0) return {true, {}};
  // EINPROGRESS is the normal answer of a non-blocking connect that is still under way; other
  // errors are final.
  if (errno != EINPROGRESS) return Failure(errno);

  pollfd waiting{socket.get(), POLLOUT, 0};
  int ready;
  // A signal that interrupts poll says nothing about the connection, so the wait is taken up
  // again.
  do {
    ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return {false, u"Connect timed out."};
  if (ready < 0) return Failure(errno);
  // poll also reports the socket ready when the connect failed, so SO_ERROR has to tell the two
  // apart: 0 means connected, ECONNREFUSED for example a closed port.
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) return Failure(error);
  return {true, {}};
}

}  // namespace zorn::net
