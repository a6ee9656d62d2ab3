// TLS as the client side of the FTP client's connections: a handshake over one of the
// socket layer's connected sockets, the server's certificate checked against the machine's
// trusted roots and the server's name, then records in both directions with a time limit on
// every wait. TlsSchannel.cpp implements it with Windows' Schannel through SSPI (secur32 and
// crypt32, delay-loaded), TlsOpenSsl.cpp with OpenSSL's libssl (the native build).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/Certificate.h"
#include "net/Socket.h"

namespace zorn::net {

// What the connections of one login share: the name the server's certificate must carry
// (a host name, or a dotted address, which must then be among the certificate's addresses)
// and what lets a later connection resume the first one's session: the session itself
// (OpenSSL) or the credentials whose cache holds it (Schannel). FTP servers such as vsftpd
// refuse a data connection that does not resume the control connection's session.
class TlsSession {
 public:
  explicit TlsSession(std::string host);
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;
  ~TlsSession();

  const std::string& Host() const { return host_; }

 private:
  friend class TlsStream;
  struct State;
  std::string host_;
  std::unique_ptr<State> state_;
};

// One TLS connection over a connected socket, which it owns from then on. A failure of the
// link raises SocketError (TimeoutError for a wait past its limit); a refused certificate
// raises CertificateError.
class TlsStream {
 public:
  // The handshake, the server's certificate checked. A connection after the session's first
  // offers to resume the session (with OpenSSL a resumed connection carries the check of the
  // one it resumes; Schannel shows the certificate again and it is checked again).
  TlsStream(TlsSession& session, Socket socket, int timeout_ms);
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;
  ~TlsStream();

  void SendAll(std::string_view data, int timeout_ms);
  // Waits for data and reads what has arrived, at most size bytes; 0 when the server has
  // closed the stream (with TLS's close_notify, or by closing the connection: whether a
  // transfer is whole is judged by its size and the server's final reply).
  size_t Receive(void* buffer, size_t size, int timeout_ms);
  // Tells the server that this side is done (close_notify), without waiting for an answer.
  void Shutdown(int timeout_ms) noexcept;

  Socket& Raw() { return socket_; }
  const Socket& Raw() const { return socket_; }
  // "TLS 1.3"; the protocol the handshake agreed on.
  std::u16string Protocol() const;
  // Whether the handshake resumed the session's earlier one.
  bool Resumed() const;
  // Whether the certificate's revocation could not be checked: its issuer's lists were not
  // reached (a revoked certificate is refused by the handshake).
  bool RevocationUnknown() const;

 private:
  struct State;
  Socket socket_;
  std::unique_ptr<State> state_;
};

}  // namespace zorn::net
