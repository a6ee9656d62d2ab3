// A connection with or without TLS.
#include "net/Link.h"

namespace zorn::net {

// The socket moves into the TLS stream before the handshake runs, so a handshake that throws
// leaves this link closed, with tls_ still empty.
void Link::StartTls(TlsSession& session, int timeout_ms) {
  if (tls_) throw SocketError(u"The connection is already protected");
  tls_ = std::make_unique<TlsStream>(session, std::move(socket_), timeout_ms);
}

void Link::SendAll(std::string_view data, int timeout_ms) {
  if (tls_) {
    tls_->SendAll(data, timeout_ms);
  } else {
    socket_.SendAll(data, timeout_ms);
  }
}

size_t Link::Receive(void* buffer, size_t size, int timeout_ms) {
  return tls_ ? tls_->Receive(buffer, size, timeout_ms) : socket_.Receive(buffer, size, timeout_ms);
}

void Link::Close() noexcept {
  if (tls_) {
    // Resetting the stream closes the socket it owns, so close_notify has to go first.
    if (tls_->Raw().IsOpen()) tls_->Shutdown(100);
    tls_.reset();
  }
  socket_.Close();
}

}  // namespace zorn::net
