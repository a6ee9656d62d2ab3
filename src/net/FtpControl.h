// The FTP control connection: one command line out, one reply in, every wait limited.
// Any failure on it (a time-out, the end of the stream, a broken reply) closes it, since
// the conversation cannot be trusted to be in step afterwards.
#pragma once

#include <functional>
#include <string_view>

#include "net/FtpReply.h"
#include "net/Link.h"

namespace zorn::net {

// Sees every line of the conversation; the password of PASS is masked.
using FtpTranscript = std::function<void(bool from_server, std::string_view line)>;

class FtpControl {
 public:
  explicit FtpControl(const FtpTranscript& transcript) : transcript_(transcript) {}

  void Open(Socket socket);
  bool IsOpen() const { return link_.IsOpen(); }
  void Close() noexcept;

  // The TLS handshake after the server's 234 to AUTH TLS; a failure closes the connection.
  void StartTls(TlsSession& session, int timeout_ms);
  bool Protected() const { return link_.Protected(); }
  const TlsStream* Tls() const { return link_.Tls(); }

  void Send(std::string_view command, int timeout_ms);
  FtpReply ReadReply(int timeout_ms);
  FtpReply Command(std::string_view command, int timeout_ms) {
    Send(command, timeout_ms);
    return ReadReply(timeout_ms);
  }

  const Endpoint& Peer() const { return peer_; }
  const Endpoint& Local() const { return local_; }

 private:
  const FtpTranscript& transcript_;
  Link link_;
  FtpReplyReader reader_;
  Endpoint peer_;
  Endpoint local_;
};

}  // namespace zorn::net
