// A TCP socket over IPv4 with a time limit on every wait: the one way the FTP client
// reaches the network. SocketPosix.cpp and SocketWin32.cpp implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace zorn::net {

// An IPv4 address (host byte order) and a port.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;

  std::string AddressText() const;  // dotted form
  std::string ToString() const;     // "a.b.c.d:port"
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// A failed network operation; the message is the system's text and what was being done.
class SocketError : public Error {
 public:
  using Error::Error;
};

// A wait that ran past its time limit.
class TimeoutError : public SocketError {
 public:
  using SocketError::SocketError;
};

// One owned socket: a connection or a listening socket. Closed when the object goes.
// Time limits are in milliseconds; 0 or less means no limit of our own.
class Socket {
 public:
  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  ~Socket() { Close(); }

  // Resolves host (a name or a dotted address, IPv4 only) and connects. Without a time
  // limit the system's own connect limit applies.
  static Socket Connect(const std::string& host, uint16_t port, int timeout_ms);
  // receive_buffer > 0: the socket's receive buffer (SO_RCVBUF), set before the connection
  // is made, so that the window it advertises, and with it what the peer can send ahead of
  // the reads, stays that small; 0: the system's own (which grows with the transfer).
  static Socket Connect(const Endpoint& to, int timeout_ms, int receive_buffer = 0);

  // A socket listening on the given local address, on a port the system picks; the
  // connections it accepts have the receive buffer given (as for Connect).
  static Socket Listen(uint32_t local_address, int receive_buffer = 0);

  // Waits for the next connection on a listening socket; peer receives its address.
  Socket Accept(int timeout_ms, Endpoint* peer);

  void SendAll(std::string_view data, int timeout_ms);

  // Waits for data and reads what has arrived, at most size bytes; 0 at the end of the stream.
  size_t Receive(void* buffer, size_t size, int timeout_ms);

  Endpoint Local() const;
  Endpoint Peer() const;

  bool IsOpen() const { return handle_ != kInvalid; }
  void Close() noexcept;

 private:
  using Handle = std::uintptr_t;  // an int descriptor on POSIX, a SOCKET on Windows
  static constexpr Handle kInvalid = ~Handle{0};

  explicit Socket(Handle handle) : handle_(handle) {}

  Handle handle_ = kInvalid;
};

}  // namespace zorn::net
