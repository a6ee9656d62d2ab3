// The TLS port over Windows' Schannel through SSPI (secur32.dll) and the certificate check
// through crypt32.dll, both delay-loaded (neither is a KnownDLL). Schannel is asked to check
// nothing itself (manual validation): after each handshake the server's chain is built
// against the machine's trusted roots and checked with the SSL policy for the host name, as
// WinHTTP does for the HTTPS login; for an address, the certificate's address entries are
// looked at here, since the policy compares names only. The connections of one login share
// the credentials and the target name, which is what lets Schannel's session cache resume
// the control connection's session on the data connections.
#include <algorithm>
#include <cstring>
#include <vector>

#include "net/Tls.h"
#include "sys/win.h"

#define SECURITY_WIN32
#include <schannel.h>  // after sys/win.h, which brings in <windows.h>
#include <security.h>
#include <wincrypt.h>

namespace zorn::net {
namespace {

// Bytes read from the socket at once: whole records of a fast transfer in one call.
constexpr size_t kReceiveChunk = 256 * 1024;

// SECURITY_FLAG_IGNORE_CERT_CN_INVALID of winhttp.h: the SSL policy leaves the name alone.
constexpr DWORD kIgnoreName = 0x00001000;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR;

std::u16string StatusText(SECURITY_STATUS status) {
  wchar_t hex[16] = {};
  ::swprintf(hex, 16, L"0x%08X", static_cast<unsigned>(status));
  const std::wstring text = sys::SystemText(static_cast<DWORD>(status));
  return sys::U(text.empty() ? L"Schannel status " + std::wstring(hex)
                             : text + L" (" + std::wstring(hex) + L")");
}

[[noreturn]] void Fail(const std::u16string& what, SECURITY_STATUS status) {
  throw SocketError(what + u": " + StatusText(status));
}

// A token that SSPI allocated (ISC_REQ_ALLOCATE_MEMORY), freed when the scope ends.
struct ContextBuffer {
  SecBuffer buffer{0, SECBUFFER_TOKEN, nullptr};
  ContextBuffer() = default;
  ContextBuffer(const ContextBuffer&) = delete;
  ContextBuffer& operator=(const ContextBuffer&) = delete;
  ~ContextBuffer() {
    if (buffer.pvBuffer) ::FreeContextBuffer(buffer.pvBuffer);
  }
  std::string_view Bytes() const {
    return {static_cast<const char*>(buffer.pvBuffer), buffer.pvBuffer ? buffer.cbBuffer : 0};
  }
};

void FreeChain(PCCERT_CHAIN_CONTEXT chain) { ::CertFreeCertificateChain(chain); }
using unique_chain = sys::unique_any<sys::null_traits<PCCERT_CHAIN_CONTEXT, FreeChain>>;
void FreeCertificate(PCCERT_CONTEXT cert) { ::CertFreeCertificateContext(cert); }
using unique_certificate = sys::unique_any<sys::null_traits<PCCERT_CONTEXT, FreeCertificate>>;
void FreeLocal(void* p) { ::LocalFree(p); }
using unique_local = sys::unique_any<sys::null_traits<void*, FreeLocal>>;

// The bytes of a dotted or IPv6 address; empty for a name.
std::string AddressBytes(const std::string& host) {
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, host.c_str(), bytes) == 1) return std::string(bytes, bytes + 4);
  if (::inet_pton(AF_INET6, host.c_str(), bytes) == 1) return std::string(bytes, bytes + 16);
  return {};
}

bool CarriesAddress(PCCERT_CONTEXT cert, const std::string& address) {
  const CERT_INFO* info = cert->pCertInfo;
  const CERT_EXTENSION* names =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (names == nullptr) return false;
  CERT_ALT_NAME_INFO* decoded = nullptr;
  DWORD size = 0;
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, names->Value.pbData,
                             names->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                             &size))
    return false;
  const unique_local owner(decoded);
  for (DWORD i = 0; i < decoded->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
        entry.IPAddress.cbData == address.size() &&
        std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0)
      return true;
  }
  return false;
}

CertificateProblem ProblemOf(DWORD error) {
  switch (static_cast<HRESULT>(error)) {
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
      return CertificateProblem::Expired;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDCA:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
      return CertificateProblem::UnknownIssuer;
    case CERT_E_CN_NO_MATCH: return CertificateProblem::WrongName;
    case CERT_E_REVOKED:
    case CRYPT_E_REVOKED:
      return CertificateProblem::Revoked;
    case CERT_E_REVOCATION_FAILURE:
    case CRYPT_E_NO_REVOCATION_CHECK:
    case CRYPT_E_REVOCATION_OFFLINE:
      return CertificateProblem::RevocationUnknown;
    case CERT_E_WRONG_USAGE: return CertificateProblem::WrongUsage;
    default: return CertificateProblem::Invalid;
  }
}

// The chain again, now with its certificates' revocation asked (the root aside): a revoked
// one refuses the connection; true when a list could not be reached. A certificate that names
// no list has nothing to check. Kept apart from the trust check, whose errors come first.
bool RevocationUnknown(PCCERT_CONTEXT cert, CERT_CHAIN_PARA& chainPara, const std::u16string& shown) {
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!::CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chainPara,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                     CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                                 nullptr, &built))
    return true;
  const unique_chain chain(built);
  const DWORD status = chain.get()->TrustStatus.dwErrorStatus;
  if (status & CERT_TRUST_IS_REVOKED) throw CertificateError(shown, CertificateProblem::Revoked);
  return (status & CERT_TRUST_IS_OFFLINE_REVOCATION) != 0;
}

// The server's certificate against the machine's trusted roots and the host, and the chain
// (its root aside) against the issuers' revocation lists where the system can reach them: a
// revoked certificate is refused; true when a list could not be reached (the check could not
// be made, which the connection's note tells).
bool CheckCertificate(PCCERT_CONTEXT cert, const std::string& host) {
  const std::u16string shown = U16(host);
  LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
  unique_chain chain;
  {
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!::CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &chainPara, 0,
                                   nullptr, &built))
      throw CertificateError(shown, CertificateProblem::Invalid,
                             sys::U(sys::SystemMessage(::GetLastError())));
    chain.reset(built);
  }
  const std::string address = AddressBytes(host);
  std::wstring name = sys::W(shown);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = address.empty() ? 0 : kIgnoreName;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status))
    throw CertificateError(shown, CertificateProblem::Invalid,
                           sys::U(sys::SystemMessage(::GetLastError())));
  if (status.dwError != 0) {
    const CertificateProblem problem = ProblemOf(status.dwError);
    throw CertificateError(shown, problem,
                           problem == CertificateProblem::Invalid
                               ? sys::U(sys::SystemMessage(status.dwError))
                               : u"");
  }
  if (!address.empty() && !CarriesAddress(cert, address))
    throw CertificateError(shown, CertificateProblem::WrongName);
  return RevocationUnknown(cert, chainPara, shown);
}

}  // namespace

struct TlsSession::State {
  CredHandle credentials{};
  bool acquired = false;

  ~State() {
    if (acquired) ::FreeCredentialsHandle(&credentials);
  }
  // The system's protocols (SCHANNEL_CRED: up to TLS 1.2 on Windows 10 and 11, TLS 1.3 where
  // Wine's GnuTLS has it), and no check by Schannel itself.
  void Acquire() {
    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    const SECURITY_STATUS status = ::AcquireCredentialsHandleW(
        nullptr, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
        nullptr, nullptr, &credentials, &expiry);
    if (status != SEC_E_OK) Fail(u"TLS is not available", status);
    acquired = true;
  }
};

TlsSession::TlsSession(std::string host) : host_(std::move(host)), state_(std::make_unique<State>()) {
  state_->Acquire();
}

TlsSession::~TlsSession() = default;

struct TlsStream::State {
  CredHandle* credentials = nullptr;
  std::wstring target;  // the name Schannel keys its session cache with
  std::string host;
  CtxtHandle context{};
  bool haveContext = false;
  SecPkgContext_StreamSizes sizes{};
  // Records from the server: [begin, end) of in is not yet decrypted.
  std::vector<char> in = std::vector<char>(kReceiveChunk + 64 * 1024);
  size_t begin = 0;
  size_t end = 0;
  // Decrypted bytes not yet handed out: [plainBegin, plain.size()).
  std::vector<char> plain;
  size_t plainBegin = 0;
  bool closed = false;  // close_notify came
  bool revocationUnknown = false;  // the certificate's revocation lists were not reached

  ~State() {
    if (haveContext) ::DeleteSecurityContext(&context);
  }

  // Waits for the server's next bytes after those kept; false at the end of the stream.
  bool Fill(Socket& socket, int timeout_ms) {
    if (begin > 0) {
      std::memmove(in.data(), in.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (in.size() - end < kReceiveChunk / 4) in.resize(end + kReceiveChunk);
    const size_t n = socket.Receive(in.data() + end, in.size() - end, timeout_ms);
    end += n;
    return n > 0;
  }
  // Keeps what SSPI left over (a SECBUFFER_EXTRA at the end of the input), or nothing.
  void KeepExtra(const SecBuffer& extra) {
    begin = extra.BufferType == SECBUFFER_EXTRA ? end - extra.cbBuffer : end;
  }

  // The handshake, or its continuation after a SEC_I_RENEGOTIATE with the bytes kept.
  void Handshake(Socket& socket, int timeout_ms) {
    bool certificateAsked = false;
    for (;;) {
      SecBuffer input[2] = {{static_cast<unsigned long>(end - begin), SECBUFFER_TOKEN,
                             in.data() + begin},
                            {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inputDesc{SECBUFFER_VERSION, 2, input};
      ContextBuffer output;
      SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output.buffer};
      ULONG granted = 0;
      TimeStamp expiry;
      const SECURITY_STATUS status = ::InitializeSecurityContextW(
          credentials, haveContext ? &context : nullptr, target.data(), kContextFlags, 0, 0,
          haveContext ? &inputDesc : nullptr, 0, haveContext ? nullptr : &context, &outputDesc,
          &granted, &expiry);
      if (!haveContext && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) haveContext = true;
      // The next flight, or the alert that tells the server why this side gives up.
      if (!output.Bytes().empty()) socket.SendAll(output.Bytes(), timeout_ms);
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (!Fill(socket, timeout_ms))
          throw SocketError(u"The server closed the connection during the TLS handshake");
        continue;
      }
      if (status == SEC_I_INCOMPLETE_CREDENTIALS && !certificateAsked) {
        certificateAsked = true;  // the server asks for a client certificate: go on without
        continue;
      }
      if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_OK)
        Fail(u"The TLS handshake with " + U16(host) + u" failed", status);
      if (haveContext) KeepExtra(input[1]);
      if (status == SEC_E_OK) break;
      if (begin == end && !Fill(socket, timeout_ms))
        throw SocketError(u"The server closed the connection during the TLS handshake");
    }
    const SECURITY_STATUS status =
        ::QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) Fail(u"TLS failed after the handshake", status);
  }

  // Moves decrypted bytes into the caller's buffer; what does not fit waits in plain.
  size_t Hand(char* to, size_t size, const char* data, size_t length) {
    const size_t now = std::min(size, length);
    std::memcpy(to, data, now);
    plain.insert(plain.end(), data + now, data + length);
    return now;
  }
};

TlsStream::TlsStream(TlsSession& session, Socket socket, int timeout_ms)
    : socket_(std::move(socket)), state_(std::make_unique<State>()) {
  State& s = *state_;
  s.credentials = &session.state_->credentials;
  s.host = session.Host();
  s.target = sys::W(U16(s.host));
  s.Handshake(socket_, timeout_ms);
  unique_certificate cert;
  {
    PCCERT_CONTEXT shown = nullptr;
    const SECURITY_STATUS status =
        ::QueryContextAttributesW(&s.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &shown);
    if (status != SEC_E_OK || shown == nullptr)
      throw CertificateError(U16(s.host), CertificateProblem::Invalid, u"the server showed none");
    cert.reset(shown);
  }
  s.revocationUnknown = CheckCertificate(cert.get(), s.host);
}

bool TlsStream::RevocationUnknown() const { return state_->revocationUnknown; }

TlsStream::~TlsStream() = default;

void TlsStream::SendAll(std::string_view data, int timeout_ms) {
  State& s = *state_;
  std::vector<char> record;
  while (!data.empty()) {
    const size_t n = std::min<size_t>(data.size(), s.sizes.cbMaximumMessage);
    record.resize(s.sizes.cbHeader + n + s.sizes.cbTrailer);
    char* const header = record.data();
    std::memcpy(header + s.sizes.cbHeader, data.data(), n);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, header},
        {static_cast<unsigned long>(n), SECBUFFER_DATA, header + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, header + s.sizes.cbHeader + n},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::EncryptMessage(&s.context, 0, &desc, 0);
    if (status != SEC_E_OK) Fail(u"TLS failed while sending", status);
    socket_.SendAll(std::string_view(header, buffers[0].cbBuffer + buffers[1].cbBuffer +
                                                 buffers[2].cbBuffer),
                    timeout_ms);
    data.remove_prefix(n);
  }
}

size_t TlsStream::Receive(void* buffer, size_t size, int timeout_ms) {
  State& s = *state_;
  char* const to = static_cast<char*>(buffer);
  if (s.plainBegin < s.plain.size()) {
    const size_t n = std::min(size, s.plain.size() - s.plainBegin);
    std::memcpy(to, s.plain.data() + s.plainBegin, n);
    s.plainBegin += n;
    if (s.plainBegin == s.plain.size()) {
      s.plain.clear();
      s.plainBegin = 0;
    }
    return n;
  }
  size_t got = 0;
  while (!s.closed) {
    // Every whole record already here joins this read; a wait only when nothing came yet.
    SECURITY_STATUS status = SEC_E_INCOMPLETE_MESSAGE;
    if (s.begin < s.end) {
      SecBuffer buffers[4] = {{static_cast<unsigned long>(s.end - s.begin), SECBUFFER_DATA,
                               s.in.data() + s.begin},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      status = ::DecryptMessage(&s.context, &desc, 0, nullptr);
      if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE || status == SEC_I_CONTEXT_EXPIRED) {
        const SecBuffer* extra = nullptr;
        for (const SecBuffer& b : buffers) {
          if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0 && status == SEC_E_OK)
            got += s.Hand(to + got, size - got, static_cast<const char*>(b.pvBuffer), b.cbBuffer);
          if (b.BufferType == SECBUFFER_EXTRA) extra = &b;
        }
        s.begin = extra ? s.end - extra->cbBuffer : s.end;
      }
      if (status == SEC_I_CONTEXT_EXPIRED) {
        s.closed = true;  // close_notify
        break;
      }
      if (status == SEC_I_RENEGOTIATE) {
        // A message of the handshake after it (a renegotiation, a TLS 1.3 session ticket).
        s.Handshake(socket_, timeout_ms);
        continue;
      }
      if (status == SEC_E_OK) {
        if (!s.plain.empty()) break;  // the caller's buffer is full
        continue;
      }
      if (status != SEC_E_INCOMPLETE_MESSAGE) Fail(u"TLS failed while receiving", status);
    }
    if (got > 0) break;
    if (!s.Fill(socket_, timeout_ms)) break;  // closed without close_notify
  }
  return got;
}

void TlsStream::Shutdown(int timeout_ms) noexcept {
  State& s = *state_;
  try {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer token{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc tokenDesc{SECBUFFER_VERSION, 1, &token};
    if (::ApplyControlToken(&s.context, &tokenDesc) != SEC_E_OK) return;
    ContextBuffer output;
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output.buffer};
    ULONG granted = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        s.credentials, &s.context, s.target.data(), kContextFlags, 0, 0, nullptr, 0, nullptr,
        &outputDesc, &granted, &expiry);
    if ((status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) && !output.Bytes().empty())
      socket_.SendAll(output.Bytes(), timeout_ms);
  } catch (const std::exception&) {
  }
}

std::u16string TlsStream::Protocol() const {
  SecPkgContext_ConnectionInfo info{};
  if (::QueryContextAttributesW(&state_->context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK)
    return u"TLS";
  if (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) return u"TLS 1.3";
  if (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) return u"TLS 1.2";
  if (info.dwProtocol & SP_PROT_TLS1_1_CLIENT) return u"TLS 1.1";
  if (info.dwProtocol & SP_PROT_TLS1_0_CLIENT) return u"TLS 1.0";
  return u"TLS";
}

bool TlsStream::Resumed() const {
  SecPkgContext_SessionInfo info{};
  return ::QueryContextAttributesW(&state_->context, SECPKG_ATTR_SESSION_INFO, &info) == SEC_E_OK &&
         (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
}

}  // namespace zorn::net
