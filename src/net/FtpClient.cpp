// The FTP client: login, commands and the two kinds of data connection.
#include "net/FtpClient.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/utf.h"
#include "net/FtpParse.h"

namespace zorn::net {
namespace {

// Receive buffer of a data connection; large reads keep the per-chunk costs low.
constexpr size_t kDataBuffer = 256 * 1024;

[[noreturn]] void ThrowReply(const FtpReply& reply) {
  throw FtpReplyError(reply.code, Utf8ToUtf16(reply.Text()));
}

// Calls an event through a copy, so that a handler may replace the event while it runs.
template <typename Event, typename... Args>
void Fire(const Event& event, Args&&... args) {
  if (Event handler = event) handler(std::forward<Args>(args)...);
}

}  // namespace

FtpClient::FtpClient() : control_(OnTranscript) {}

FtpClient::~FtpClient() { control_.Close(); }

void FtpClient::RequireConnected() const {
  if (!Connected()) throw Error(u"Not connected");
}

// An event handler may have disconnected or reconnected the client (the window pumps
// messages in its handlers); an operation in progress then stops instead of talking on
// the new connection.
void FtpClient::CheckSession(uint64_t session) const {
  if (session_ != session || !Connected())
    throw Error(u"The connection was closed during the operation");
}

void FtpClient::Status(FtpStatus status, const std::u16string& text) {
  Fire(OnStatus, status, text);
}

FtpReply FtpClient::Command(const std::string& command) {
  RequireConnected();
  return control_.Command(command, ReadTimeout);
}

std::string FtpClient::WithArgument(const char* verb, const std::u16string& argument) const {
  if (!IsSafeArgument(argument))
    throw Error(u"A line break is not allowed in the argument of the FTP command " + U16(verb));
  return std::string(verb) + " " + Utf16ToUtf8(argument);
}

void FtpClient::Connect() {
  if (Connected()) throw Error(u"Already connected");
  if (Host.empty()) throw Error(u"No host name given");
  const std::string user = WithArgument("USER", Username);
  const std::string pass = WithArgument("PASS", Password);

  Status(FtpStatus::Connecting, u"Connecting to " + Host + u".");
  control_.Open(Socket::Connect(Utf16ToUtf8(Host), Port, ConnectTimeout));
  const uint64_t session = ++session_;
  current_type_ = 0;
  pasv_refused_ = false;
  protection_.clear();
  try {
    FtpReply reply = control_.ReadReply(ReadTimeout);
    while (reply.code == 120) reply = control_.ReadReply(ReadTimeout);  // "ready soon"
    if (reply.code != 220) ThrowReply(reply);
    Secure();
    Status(FtpStatus::Connected, u"Connected, " + protection_ + u".");
    CheckSession(session);
    reply = Command(user);
    if (reply.code == 331) reply = Command(pass);
    if (reply.code == 332)
      throw Error(u"The server asks for an account, which this client has not");
    if (!reply.IsPositive()) ThrowReply(reply);
  } catch (...) {
    if (session_ == session) control_.Close();
    throw;
  }
  last_login_ = Login{Host, Port, Username, Password, Passive, Tls};
}

// Explicit TLS as the policy says, before anything of the login goes out.
void FtpClient::Secure() {
  tls_.reset();
  if (Tls == TlsPolicy::Off) {
    protection_ = u"plain FTP, not protected: TLS is switched off";
    return;
  }
  const FtpReply offer = Command("AUTH TLS");
  if (offer.code != 234) {
    const std::u16string answer =
        u"AUTH TLS: " + U16(std::to_string(offer.code)) + u" " + Utf8ToUtf16(offer.Text());
    if (Tls == TlsPolicy::Require) {
      throw Error(u"The file server " + Host + u" does not offer TLS (" + answer +
                  u"); plain FTP is refused, so neither the user nor the password was sent");
    }
    if (TlsSeenBefore && TlsSeenBefore(Host, Port)) {
      throw Error(u"The file server " + Host + u":" + U16(std::to_string(Port)) +
                  u" answers without TLS (" + answer +
                  u"), but this server offered TLS before: plain FTP is refused, so neither "
                  u"the user nor the password was sent");
    }
    protection_ = u"plain FTP, not protected: the server does not offer TLS";
    return;
  }
  tls_ = std::make_unique<TlsSession>(Utf16ToUtf8(Host));
  control_.StartTls(*tls_, ReadTimeout);
  for (const char* command : {"PBSZ 0", "PROT P"}) {
    const FtpReply reply = Command(command);
    if (!reply.IsPositive()) ThrowReply(reply);
  }
  protection_ = u"protected by " + control_.Tls()->Protocol();
  if (control_.Tls()->RevocationUnknown())
    protection_ += u" (the certificate's revocation lists were not reached)";
  if (TlsSeenNow) TlsSeenNow(Host, Port);  // the certificate was trusted, the session is up
}

void FtpClient::Reconnect() {
  if (!last_login_) throw Error(u"Not connected before");
  if (Connected()) {
    control_.Close();  // what is left of a connection the server gave up
    ++session_;
  }
  Host = last_login_->host;
  Port = last_login_->port;
  Username = last_login_->username;
  Password = last_login_->password;
  Passive = last_login_->passive;
  Tls = last_login_->tls;
  Connect();
}

bool FtpClient::Alive() {
  if (!Connected()) return false;
  try {
    if (control_.Command("NOOP", ReadTimeout).IsPositive()) return true;
  } catch (const std::exception&) {  // the control connection has closed itself
    return false;
  }
  control_.Close();  // 421 and the like: the server is leaving
  ++session_;
  return false;
}

void FtpClient::Disconnect() {
  if (!Connected()) return;
  const uint64_t session = session_;
  Status(FtpStatus::Disconnecting, u"Disconnecting.");
  if (session_ == session && Connected()) {
    try {
      // A polite goodbye; a server that does not answer soon is left anyway.
      control_.Command("QUIT", ReadTimeout > 0 && ReadTimeout < 2000 ? ReadTimeout : 2000);
    } catch (const std::exception&) {
    }
    control_.Close();
    ++session_;
  }
  Status(FtpStatus::Disconnected, u"Disconnected.");
}

void FtpClient::ChangeDir(const std::u16string& folder) {
  const FtpReply reply = Command(WithArgument("CWD", folder));
  if (!reply.IsPositive()) ThrowReply(reply);
}

void FtpClient::EnsureType(char type) {
  if (current_type_ == type) return;
  const FtpReply reply = Command(std::string("TYPE ") + type);
  if (!reply.IsPositive()) ThrowReply(reply);
  current_type_ = type;
}

int64_t FtpClient::Size(const std::u16string& name) {
  const std::string command = WithArgument("SIZE", name);
  RequireConnected();
  EnsureType('I');
  const FtpReply reply = Command(command);
  if (reply.code != 213) return -1;
  return ParseSizeReply(reply.Text()).value_or(-1);
}

std::optional<std::string> FtpClient::Modified(const std::u16string& name) {
  const FtpReply reply = Command(WithArgument("MDTM", name));
  if (reply.code != 213) return std::nullopt;
  return ParseModifiedReply(reply.Text());
}

void FtpClient::List(std::vector<std::u16string>& lines) {
  RequireConnected();
  EnsureType('A');
  std::string listing;
  Retrieve(
      "LIST", [&](const char* data, size_t size) { listing.append(data, size); }, nullptr);
  lines = SplitListing(listing);
}

void FtpClient::Get(const std::u16string& name, const FtpDataSink& sink, int64_t offset) {
  const std::string command = WithArgument("RETR", name);
  RequireConnected();
  EnsureType('I');
  const Download download{name, Size(name), offset > 0 ? offset : 0};
  Retrieve(command, sink, &download);
}

void FtpClient::GetRange(const std::u16string& name, int64_t offset, int64_t length,
                         const FtpDataSink& sink) {
  const std::string command = WithArgument("RETR", name);
  if (offset < 0 || length < 1) throw Error(u"No range of " + name + u" to download");
  RequireConnected();
  EnsureType('I');
  Download download{name, offset + length, offset};
  download.end = offset + length;
  Retrieve(command, sink, &download);
}

int FtpClient::DataConnectTimeout() const {
  return ConnectTimeout > 0 ? ConnectTimeout : ReadTimeout;
}

int RangeReceiveBuffer(int64_t length) {
  constexpr int64_t kSmallest = 16 * 1024;
  constexpr int64_t kLargest = 256 * 1024;
  return static_cast<int>(std::clamp<int64_t>(length / 4, kSmallest, kLargest));
}

// Passive: a connected data socket. Active: a listening socket the server will reach.
// receive_buffer as Socket::Connect takes it.
Socket FtpClient::OpenDataPort(bool passive, int receive_buffer) {
  if (!passive) {
    Socket listener = Socket::Listen(control_.Local().address, receive_buffer);
    const FtpReply reply = Command("PORT " + PortArgument(listener.Local()));
    if (!reply.IsPositive()) ThrowReply(reply);
    return listener;
  }
  uint16_t port = 0;
  if (!pasv_refused_) {
    const FtpReply reply = Command("PASV");
    if (reply.code == 227) {
      const auto named = ParsePasvReply(reply.Text());
      if (!named)
        throw Error(u"The server's PASV reply names no port: " + Utf8ToUtf16(reply.Text()));
      port = named->port;
    } else if (reply.code / 100 == 5) {
      pasv_refused_ = true;
    } else {
      ThrowReply(reply);
    }
  }
  if (pasv_refused_) {
    const FtpReply reply = Command("EPSV");
    if (reply.code != 229) ThrowReply(reply);
    const auto named = ParseEpsvReply(reply.Text());
    if (!named) throw Error(u"The server's EPSV reply names no port: " + Utf8ToUtf16(reply.Text()));
    port = *named;
  }
  // The address in the PASV reply is ignored: data goes only to the server we talk to.
  return Socket::Connect(Endpoint{control_.Peer().address, port}, DataConnectTimeout(),
                         receive_buffer);
}

// Accepts the server's data connection; connections from any other address are dropped.
Socket FtpClient::AcceptFromServer(Socket& listener) {
  using Clock = std::chrono::steady_clock;
  const uint32_t server = control_.Peer().address;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ReadTimeout);
  for (;;) {
    int wait = 0;
    if (ReadTimeout > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 1;
    }
    Endpoint peer;
    Socket data = listener.Accept(wait, &peer);
    if (peer.address == server) return data;
    if (OnTranscript) OnTranscript(false, "(data connection from " + peer.ToString() + " refused)");
  }
}

// A download whose size the server announced delivers exactly that many bytes: a
// connection that ends early (the server then still says "226") or runs on is a failure.
void FtpClient::CheckReceived(const Download& download, int64_t expected, int64_t received,
                              bool finished) {
  if (expected < 0 || received == expected || (!finished && received < expected)) return;
  const std::u16string got = U16(std::to_string(received));
  const std::u16string size = U16(std::to_string(expected));
  if (received < expected)
    throw TransferCutError(u"The download of " + download.name + u" ended after " + got + u" of " +
                           size + u" bytes");
  throw Error(u"The server sent more than the " + size + u" bytes of " + download.name + u" (" + got +
              u" bytes received)");
}

void FtpClient::Retrieve(const std::string& command, const FtpDataSink& sink,
                         const Download* download) {
  const bool report_work = download != nullptr;
  const uint64_t session = session_;
  const bool passive = Passive;
  abort_requested_ = false;
  const int64_t offset = download ? download->offset : 0;
  const bool range = download && download->end >= 0;
  Socket data = OpenDataPort(passive, range ? RangeReceiveBuffer(download->end - offset) : 0);
  if (offset > 0) {
    const FtpReply rest = Command("REST " + std::to_string(offset));
    if (!rest.IsIntermediate()) ThrowReply(rest);
  }
  const FtpReply started = Command(command);
  if (!started.IsPreliminary()) ThrowReply(started);
  // The size the opening reply names is about this very transfer; SIZE was asked before.
  // After REST servers differ in what they name there, so SIZE alone counts then.
  int64_t expected = -1;
  if (download && download->end >= 0)
    expected = download->end;
  else if (download)
    expected = offset > 0 ? download->size
                          : ParseTransferSize(started.Text()).value_or(download->size);
  bool stopped_early = false;  // the range has arrived: the data connection is closed here
  const bool unsized = download && expected < 0;
  // The low-speed window: when it began and what had come by then.
  using Clock = std::chrono::steady_clock;
  auto window_start = Clock::now();
  int64_t window_count = offset;

  bool transfer_open = true;  // the server owes the transfer's final reply
  bool work_begun = false;
  Link link;
  try {
    link = Link(passive ? std::move(data) : AcceptFromServer(data));
    data.Close();  // the listener of an active connection
    if (tls_) ProtectData(link, transfer_open);
    if (report_work) {
      work_begun = true;
      Fire(OnWorkBegin, WorkMode::Read, int64_t{0});
      CheckSession(session);
    }
    std::vector<char> buffer(kDataBuffer);
    int64_t count = offset;
    for (;;) {
      if (abort_requested_) throw AbortError();
      size_t wanted = buffer.size();
      if (download && download->end >= 0) {
        if (count == download->end) {
          stopped_early = true;
          break;
        }
        wanted = static_cast<size_t>(std::min<int64_t>(download->end - count, wanted));
      }
      const size_t n = link.Receive(buffer.data(), wanted, ReadTimeout);
      if (n == 0) break;
      count += static_cast<int64_t>(n);
      if (download) CheckReceived(*download, expected, count, false);
      if (unsized && count > MaxUnsizedDownload) {
        throw Error(download->name + u" is larger than the " +
                    U16(std::to_string(MaxUnsizedDownload)) +
                    u" bytes a download of no known size may bring");
      }
      if (download && LowSpeedLimit > 0 && LowSpeedTimeMs > 0) {
        const auto now = Clock::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - window_start).count();
        if (elapsed >= LowSpeedTimeMs) {
          if ((count - window_count) * 1000 < LowSpeedLimit * elapsed) {
            throw TransferCutError(u"The download of " + download->name + u" was cut: fewer than " +
                                   U16(std::to_string(LowSpeedLimit)) + u" bytes a second for " +
                                   U16(std::to_string(elapsed / 1000)) + u" s");
          }
          window_start = now;
          window_count = count;
        }
      }
      sink(buffer.data(), n);
      if (report_work) {
        Fire(OnWork, WorkMode::Read, count);
        CheckSession(session);
      }
    }
    if (abort_requested_) throw AbortError();
    link.Close();
    transfer_open = false;
    const FtpReply finished = control_.ReadReply(ReadTimeout);
    // After an early close the server tells the transfer's end as it saw it: cut (426, 451),
    // or complete when everything had left it before.
    const bool cut_as_asked = stopped_early && (finished.code == 426 || finished.code == 451);
    if (!finished.IsPositive() && !cut_as_asked) ThrowReply(finished);
    if (download) CheckReceived(*download, expected, count, true);
  } catch (...) {
    data.Close();
    if (transfer_open && session_ == session && Connected()) AbortTransfer(link);
    if (work_begun) {
      try {
        Fire(OnWorkEnd, WorkMode::Read);
      } catch (...) {  // the first error is the one to report
      }
    }
    throw;
  }
  if (work_begun) Fire(OnWorkEnd, WorkMode::Read);
}

// The data connection's TLS handshake. A server that refuses it (vsftpd, for one, when the
// connection does not resume the control connection's session) says why on the control
// connection, and that reply is the error; without one, the handshake's own.
void FtpClient::ProtectData(Link& data, bool& transfer_open) {
  try {
    data.StartTls(*tls_, ReadTimeout);
  } catch (const SocketError&) {
    data.Close();
    transfer_open = false;  // whatever the server says next ends the transfer
    std::optional<FtpReply> reply;
    try {
      reply = control_.ReadReply(ReadTimeout);
    } catch (const std::exception&) {  // no reply: the handshake's error is the one to tell
    }
    if (reply && !reply->IsPositive()) ThrowReply(*reply);
    throw;
  }
}

// Ends a transfer the server is still in: closes the data connection and says ABOR. The
// server answers with the transfer's own end (426, or 226 when it had just finished) and
// then the answer to ABOR; a server that says only 225 had nothing running any more.
// Both are read so that the connection stays in step for the next command.
void FtpClient::AbortTransfer(Link& data) noexcept {
  data.Close();
  try {
    control_.Send("ABOR", ReadTimeout);
    const FtpReply first = control_.ReadReply(ReadTimeout);
    if (first.code != 225) control_.ReadReply(ReadTimeout);
  } catch (const std::exception&) {
    // The control connection is closed by now; the caller sees its own error.
  }
}

}  // namespace zorn::net
