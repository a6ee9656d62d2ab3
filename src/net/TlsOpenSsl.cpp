// The TLS port over OpenSSL's libssl (the native build). The records travel through memory
// BIOs that this file fills from the socket and empties into it, so that every wait is the
// socket layer's, with its time limit. The machine's trusted roots are OpenSSL's default
// paths (SSL_CERT_FILE and SSL_CERT_DIR move them, as for every OpenSSL program).
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/utf.h"
#include "net/Tls.h"

namespace zorn::net {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using SslContext = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;
using SslSession = std::unique_ptr<SSL_SESSION, Deleter<SSL_SESSION, SSL_SESSION_free>>;

// Bytes read from the socket at once: whole records of a fast transfer in one call.
constexpr size_t kReceiveChunk = 256 * 1024;

bool IsAddress(const std::string& host) {
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// OpenSSL's reasons for the last failure, oldest first; the queue is emptied.
std::string OpenSslErrors() {
  std::string text;
  while (const unsigned long code = ::ERR_get_error()) {
    char line[256];
    ::ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

std::optional<CertificateProblem> ProblemOf(long verify_result) {
  switch (verify_result) {
    case X509_V_OK: return std::nullopt;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return CertificateProblem::Expired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return CertificateProblem::UnknownIssuer;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return CertificateProblem::WrongName;
    case X509_V_ERR_CERT_REVOKED: return CertificateProblem::Revoked;
    case X509_V_ERR_UNABLE_TO_GET_CRL: return CertificateProblem::RevocationUnknown;
    case X509_V_ERR_INVALID_PURPOSE: return CertificateProblem::WrongUsage;
    default: return CertificateProblem::Invalid;
  }
}

}  // namespace

struct TlsSession::State {
  SslContext context;
  // The latest session a connection received: the control connection's first, then each
  // resumed connection's. A TLS 1.3 session resumes once (OpenSSL marks it used, as tickets
  // are meant to be), and the server hands a new one to every connection that resumed.
  SslSession resume;

  // Keeps the sessions (TLS 1.3 tickets arrive after the handshake) of the connections that
  // have this state as their application data.
  static int NewSession(SSL* ssl, SSL_SESSION* session) {
    auto* state = static_cast<State*>(SSL_get_app_data(ssl));
    if (state == nullptr) return 0;
    state->resume.reset(session);
    return 1;  // the reference is ours now
  }
};

TlsSession::TlsSession(std::string host) : host_(std::move(host)), state_(std::make_unique<State>()) {
  state_->context.reset(::SSL_CTX_new(::TLS_client_method()));
  SSL_CTX* context = state_->context.get();
  if (context == nullptr || ::SSL_CTX_set_default_verify_paths(context) != 1)
    throw SocketError(u"TLS is not available: " + Utf8ToUtf16(OpenSslErrors()));
  ::SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  ::SSL_CTX_sess_set_new_cb(context, &State::NewSession);
}

TlsSession::~TlsSession() = default;

struct TlsStream::State {
  Ssl ssl;
  BIO* in = nullptr;   // records from the server, owned by ssl
  BIO* out = nullptr;  // records for the server, owned by ssl
  std::vector<char> chunk = std::vector<char>(kReceiveChunk);

  // Sends what OpenSSL has written.
  void Flush(Socket& socket, int timeout_ms) {
    char block[16 * 1024 + 512];
    for (;;) {
      const int n = ::BIO_read(out, block, sizeof block);
      if (n <= 0) return;
      socket.SendAll(std::string_view(block, static_cast<size_t>(n)), timeout_ms);
    }
  }
  // Waits for the server's next bytes; false at the end of the stream.
  bool Fill(Socket& socket, int timeout_ms) {
    const size_t n = socket.Receive(chunk.data(), chunk.size(), timeout_ms);
    if (n == 0) return false;
    ::BIO_write(in, chunk.data(), static_cast<int>(n));
    return true;
  }
};

TlsStream::TlsStream(TlsSession& session, Socket socket, int timeout_ms)
    : socket_(std::move(socket)), state_(std::make_unique<State>()) {
  State& s = *state_;
  TlsSession::State& shared = *session.state_;
  s.ssl.reset(::SSL_new(shared.context.get()));
  if (!s.ssl) throw SocketError(u"TLS is not available: " + Utf8ToUtf16(OpenSslErrors()));
  SSL* ssl = s.ssl.get();
  s.in = ::BIO_new(::BIO_s_mem());
  s.out = ::BIO_new(::BIO_s_mem());
  ::SSL_set_bio(ssl, s.in, s.out);
  ::SSL_set_connect_state(ssl);

  const std::string& host = session.Host();
  if (IsAddress(host)) {
    ::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    ::SSL_set1_host(ssl, host.c_str());
  }
  if (shared.resume) ::SSL_set_session(ssl, shared.resume.get());
  SSL_set_app_data(ssl, &shared);  // the sessions it receives are kept for the next one

  for (;;) {
    ::ERR_clear_error();
    const int r = ::SSL_do_handshake(ssl);
    s.Flush(socket_, timeout_ms);  // the next flight, or the alert of a refusal
    if (r == 1) break;
    const int error = ::SSL_get_error(ssl, r);
    if (error == SSL_ERROR_WANT_READ) {
      if (!s.Fill(socket_, timeout_ms))
        throw SocketError(u"The server closed the connection during the TLS handshake");
      continue;
    }
    if (const auto problem = ProblemOf(::SSL_get_verify_result(ssl))) {
      const long result = ::SSL_get_verify_result(ssl);
      throw CertificateError(
          U16(host), *problem,
          *problem == CertificateProblem::Invalid ? U16(::X509_verify_cert_error_string(result))
                                                  : u"");
    }
    throw SocketError(u"The TLS handshake with " + U16(host) + u" failed: " +
                      Utf8ToUtf16(OpenSslErrors()));
  }
}

TlsStream::~TlsStream() = default;

void TlsStream::SendAll(std::string_view data, int timeout_ms) {
  State& s = *state_;
  while (!data.empty()) {
    ::ERR_clear_error();
    size_t written = 0;
    if (::SSL_write_ex(s.ssl.get(), data.data(), data.size(), &written) != 1)
      throw SocketError(u"TLS failed while sending: " + Utf8ToUtf16(OpenSslErrors()));
    s.Flush(socket_, timeout_ms);
    data.remove_prefix(written);
  }
}

size_t TlsStream::Receive(void* buffer, size_t size, int timeout_ms) {
  State& s = *state_;
  SSL* ssl = s.ssl.get();
  char* const to = static_cast<char*>(buffer);
  for (;;) {
    ::ERR_clear_error();
    size_t got = 0;
    if (::SSL_read_ex(ssl, to, size, &got) == 1) {
      // Whatever else has arrived already joins this read: one call per chunk, not per record.
      size_t more = 0;
      while (got < size && (::SSL_pending(ssl) > 0 || ::BIO_ctrl_pending(s.in) > 0) &&
             ::SSL_read_ex(ssl, to + got, size - got, &more) == 1)
        got += more;
      ::ERR_clear_error();
      s.Flush(socket_, timeout_ms);
      return got;
    }
    const int error = ::SSL_get_error(ssl, 0);
    s.Flush(socket_, timeout_ms);
    if (error == SSL_ERROR_ZERO_RETURN) return 0;  // close_notify
    if (error != SSL_ERROR_WANT_READ)
      throw SocketError(u"TLS failed while receiving: " + Utf8ToUtf16(OpenSslErrors()));
    if (!s.Fill(socket_, timeout_ms)) return 0;  // closed without close_notify
  }
}

void TlsStream::Shutdown(int timeout_ms) noexcept {
  try {
    ::SSL_shutdown(state_->ssl.get());
    state_->Flush(socket_, timeout_ms);
  } catch (const std::exception&) {
  }
  ::ERR_clear_error();
}

std::u16string TlsStream::Protocol() const {
  std::u16string name = U16(::SSL_get_version(state_->ssl.get()));  // "TLSv1.3"
  if (name.starts_with(u"TLSv")) name = u"TLS " + name.substr(4);
  return name;
}

bool TlsStream::Resumed() const { return ::SSL_session_reused(state_->ssl.get()) == 1; }

// The native build fetches no revocation lists.
bool TlsStream::RevocationUnknown() const { return false; }

}  // namespace zorn::net
