// The FTP control connection.
#include "net/FtpControl.h"

#include <array>

namespace zorn::net {

// Keeps the control conversation in step: Send writes one line, and ReadReply feeds received bytes
// to the reader until a whole reply comes out. Open must come first, since StartTls, Send and
// ReadReply throw on a closed link. A link failure in any of those three closes the connection
// before the error goes on.
void FtpControl::Open(Socket socket) {
  link_ = Link(std::move(socket));
  reader_ = FtpReplyReader{};
  peer_ = link_.Peer();
  local_ = link_.Local();
}

void FtpControl::Close() noexcept {
  link_.Close();
  reader_ = FtpReplyReader{};
}

void FtpControl::StartTls(TlsSession& session, int timeout_ms) {
  if (!IsOpen()) throw SocketError(u"Not connected");
  try {
    // Bytes still buffered here came before the handshake; kept, they would later pass for a reply
    // received under TLS.
    if (!reader_.Drained())
      throw SocketError(u"The server sent more than its reply before the TLS handshake");
    link_.StartTls(session, timeout_ms);
  } catch (...) {
    Close();
    throw;
  }
}

void FtpControl::Send(std::string_view command, int timeout_ms) {
  if (!IsOpen()) throw SocketError(u"Not connected");
  if (transcript_) {
    transcript_(false, command.starts_with("PASS ") ? std::string_view("PASS ****") : command);
  }
  try {
    link_.SendAll(std::string(command) + "\r\n", timeout_ms);
  } catch (...) {
    Close();
    throw;
  }
}

FtpReply FtpControl::ReadReply(int timeout_ms) {
  if (!IsOpen()) throw SocketError(u"Not connected");
  try {
    for (;;) {
      // Asked before receiving, so a reply that came along with the previous one is returned
      // without waiting on the socket.
      if (auto reply = reader_.Next()) {
        if (transcript_) {
          for (const auto& line : reply->lines) transcript_(true, line);
        }
        return *reply;
      }
      std::array<char, 4096> buffer;
      const size_t n = link_.Receive(buffer.data(), buffer.size(), timeout_ms);
      if (n == 0) throw SocketError(u"The server closed the connection");
      reader_.Feed(std::string_view(buffer.data(), n));
    }
  } catch (...) {
    Close();
    throw;
  }
}

}  // namespace zorn::net
