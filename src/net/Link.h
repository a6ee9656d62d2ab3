// One connection of the FTP client, control or data: a socket, and TLS over it once
// StartTls has run. Reads and writes go through TLS then, with the same time limits.
#pragma once

#include <memory>
#include <string_view>

#include "net/Socket.h"
#include "net/Tls.h"

namespace zorn::net {

class Link {
 public:
  Link() = default;
  explicit Link(Socket socket) : socket_(std::move(socket)) {}
  Link(Link&&) noexcept = default;
  Link& operator=(Link&&) noexcept = default;

  // The TLS handshake on the open connection (see TlsStream).
  void StartTls(TlsSession& session, int timeout_ms);
  bool Protected() const { return tls_ != nullptr; }
  const TlsStream* Tls() const { return tls_.get(); }

  void SendAll(std::string_view data, int timeout_ms);
  size_t Receive(void* buffer, size_t size, int timeout_ms);

  Endpoint Local() const { return Raw().Local(); }
  Endpoint Peer() const { return Raw().Peer(); }

  bool IsOpen() const { return Raw().IsOpen(); }
  // Closes the connection; a TLS connection first says close_notify, if the network takes it
  // at once.
  void Close() noexcept;

 private:
  const Socket& Raw() const { return tls_ ? tls_->Raw() : socket_; }

  Socket socket_;                    // until StartTls
  std::unique_ptr<TlsStream> tls_;  // owns the socket after StartTls
};

}  // namespace zorn::net
