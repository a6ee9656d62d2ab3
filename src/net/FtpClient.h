// The FTP client of the installer: connects and logs in, changes the remote folder, asks
// sizes, lists and downloads, with status and work events and a stop for a running
// download. One control connection; data connections passive (PASV, or EPSV where the
// server refuses PASV) or active (PORT). Downloads always run in binary type (TYPE I).
//
// Safe forms: a passive data connection always goes to the address of the control
// connection's peer, whatever address the PASV reply names; an active data connection is
// accepted only from that address. Command arguments with CR, LF or NUL are refused.
//
// TLS (RFC 4217, explicit): after the greeting the client asks AUTH TLS; on 234 the control
// connection becomes TLS before USER and PASS, the server's certificate checked (net/Tls.h),
// then PBSZ 0 and PROT P, and every data connection, passive or active, is TLS too, resuming
// the control connection's session. A server that answered 234 is never used in plain text,
// whatever fails afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "net/FtpControl.h"
#include "net/TlsPolicy.h"

namespace zorn::net {

enum class FtpStatus { Connecting, Connected, Disconnecting, Disconnected };
enum class WorkMode { Read, Write };

// An error reply of the server; the message is the server's text.
class FtpReplyError : public Error {
 public:
  FtpReplyError(int code, std::u16string text) : Error(std::move(text)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// A download that ended before the size the server had told.
class TransferCutError : public Error {
 public:
  using Error::Error;
};

// Receives the bytes of a download in order.
using FtpDataSink = std::function<void(const char* data, size_t size)>;

// The receive buffer of a range's data connection. What the server has sent past the range's
// end when the connection closes is bounded by the window the client advertises (and by what
// the server's own send buffer holds): a window of a quarter of the range keeps that small
// against the range; 16 KiB and more keep a transfer going at a link's pace (at most 256 KiB).
int RangeReceiveBuffer(int64_t length);

class FtpClient {
 public:
  // Settings; read at the next operation that needs them. The defaults are those of the
  // installer's window: passive, no connect limit of our own, 3000 ms for each read.
  std::u16string Host;
  uint16_t Port = 21;
  std::u16string Username;
  std::u16string Password;
  bool Passive = true;
  int ConnectTimeout = 0;  // ms to open the control connection; 0: the system's limit
  int ReadTimeout = 3000;  // ms for each wait on the server; 0: no limit
  // A download whose size nobody told (no SIZE, no size in the opening reply) brings at most
  // this many bytes; more is refused as a download past its size is.
  int64_t MaxUnsizedDownload = int64_t{2} << 30;
  // A download that brings fewer than LowSpeedLimit bytes a second over LowSpeedTimeMs is
  // cut (TransferCutError, as a lost data connection): a server that trickles bytes just
  // inside ReadTimeout would otherwise hold the run for ever. 0: no such limit.
  int64_t LowSpeedLimit = 1024;
  int LowSpeedTimeMs = 60000;
  // Auto: TLS when the server answers 234 to AUTH TLS, plain FTP otherwise. Require: a server
  // without TLS is left before USER is sent. Off: AUTH TLS is not asked.
  TlsPolicy Tls = TlsPolicy::Auto;
  // The servers (host and port) that completed TLS with a trusted certificate before, kept
  // by the program between runs: under Auto a plain answer from one of them is refused
  // before USER, since a man in the middle strips TLS that way. Either may be empty.
  std::function<bool(const std::u16string& host, uint16_t port)> TlsSeenBefore;
  std::function<void(const std::u16string& host, uint16_t port)> TlsSeenNow;

  // Events, called on the caller's thread from inside the operations. A handler may throw:
  // an exception out of OnWork ends the download as Abort() does and then goes on to the
  // caller. A handler must not destroy the client.
  std::function<void(FtpStatus status, const std::u16string& text)> OnStatus;
  std::function<void(WorkMode mode, int64_t expected)> OnWorkBegin;  // expected: 0, unknown
  std::function<void(WorkMode mode, int64_t count)> OnWork;          // bytes so far
  std::function<void(WorkMode mode)> OnWorkEnd;  // after every begin, also on failure
  FtpTranscript OnTranscript;  // every command and reply line, for tools and tests

  FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;
  ~FtpClient();  // closes the connection without events

  // Whether the control connection is open on this side; a server may have closed it since.
  bool Connected() const { return control_.IsOpen(); }
  // Whether the server still answers on the connection (NOOP). A connection the server has
  // closed (421, a reset, no answer within the read limit) is closed here too: false.
  bool Alive();

  // Whether the connection's control and data links are TLS-protected.
  bool Protected() const { return Connected() && control_.Protected(); }
  // The protection in words, for the status line and the log: "protected by TLS 1.3", or
  // "plain FTP, not protected: the server does not offer TLS". Empty before a connection.
  const std::u16string& ProtectionText() const { return protection_; }

  // The settings of the last connection that logged in, the passive mode included.
  struct Login {
    std::u16string host;
    uint16_t port = 0;
    std::u16string username;
    std::u16string password;
    bool passive = true;
    TlsPolicy tls = TlsPolicy::Auto;
  };
  const std::optional<Login>& LastLogin() const { return last_login_; }
  // Connects again with the settings of the last login (closing what is left of the old
  // connection first). Throws like Connect(); without an earlier login, an Error.
  void Reconnect();

  // Opens the control connection to Host:Port, protects it as Tls says and logs in. On
  // failure the connection is closed again and the error raised: a server that refuses TLS
  // under Require, or whose certificate is refused (net::CertificateError), has been sent
  // nothing of the login.
  void Connect();
  // Says QUIT and closes; nothing when not connected.
  void Disconnect();

  void ChangeDir(const std::u16string& folder);
  // The size of a remote file, asked in binary type; -1 when the server gives none.
  int64_t Size(const std::u16string& name);
  // The modification time of a remote file as the server tells it (MDTM: "YYYYMMDDHHMMSS",
  // perhaps with a fraction); nullopt when the server gives none.
  std::optional<std::string> Modified(const std::u16string& name);
  // The detailed listing (LIST) of the working folder, one entry per line.
  void List(std::vector<std::u16string>& lines);
  // Downloads a remote file of the working folder into the sink, in binary type. Raises
  // zorn::AbortError when stopped by Abort(); the connection stays usable after a stop.
  // When the server tells the file's size (SIZE, asked first, or the opening reply's
  // "(N bytes)"), a transfer of fewer or more bytes raises an error naming both counts;
  // bytes beyond the size never reach the sink; a transfer that ends early raises
  // TransferCutError.
  // From an offset above 0 the server is asked to start there (REST); a refusal raises the
  // server's FtpReplyError. The work events then count from the offset: they tell the bytes
  // of the file held so far.
  void Get(const std::u16string& name, const FtpDataSink& sink, int64_t offset = 0);
  // Downloads `length` bytes (at least 1) of a remote file of the working folder, from byte
  // `offset` on, in binary type: REST (when offset is above 0), RETR, and the data connection
  // closed as soon as they have arrived. The server's answer to that early close (426 or 451,
  // or 226 when it had sent everything) is read, so that the connection stays usable. No SIZE
  // is asked. The work events count as Get's do (offset + bytes received). A transfer that ends
  // before `length` bytes raises TransferCutError; a refused REST the server's FtpReplyError.
  void GetRange(const std::u16string& name, int64_t offset, int64_t length,
                const FtpDataSink& sink);

  // Stops the running download at its next step (ABOR and closing the data connection).
  void Abort() { abort_requested_ = true; }

 private:
  void RequireConnected() const;
  void CheckSession(uint64_t session) const;
  void Status(FtpStatus status, const std::u16string& text);
  void Secure();
  void ProtectData(Link& data, bool& transfer_open);
  FtpReply Command(const std::string& command);
  std::string WithArgument(const char* verb, const std::u16string& argument) const;
  void EnsureType(char type);
  int DataConnectTimeout() const;
  Socket OpenDataPort(bool passive, int receive_buffer);
  Socket AcceptFromServer(Socket& listener);
  struct Download {
    std::u16string name;
    int64_t size;    // what SIZE said; -1: unknown
    int64_t offset;  // where the transfer starts (REST)
    int64_t end = -1;  // where it stops (the data connection closed there); -1: the file's end
  };
  // A data transfer; a download (work events, size check) or, without one, a listing.
  void Retrieve(const std::string& command, const FtpDataSink& sink, const Download* download);
  static void CheckReceived(const Download& download, int64_t expected, int64_t received,
                            bool finished);
  void AbortTransfer(Link& data) noexcept;

  std::unique_ptr<TlsSession> tls_;  // the login's TLS; outlives the links that use it
  std::u16string protection_;
  FtpControl control_;
  uint64_t session_ = 0;       // counts connections; tells a transfer its connection was replaced
  char current_type_ = 0;      // 'A' or 'I' once set on this connection
  bool pasv_refused_ = false;  // the server refused PASV: use EPSV
  bool abort_requested_ = false;
  std::optional<Login> last_login_;
};

}  // namespace zorn::net
