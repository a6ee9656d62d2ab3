// Texts for WinHTTP's certificate and secure-channel failures.
#include "net/http/SecureFailure.h"

#include "sys/win.h"

#include <winhttp.h>  // after sys/win.h, which brings in <windows.h>

namespace zorn::net {
namespace {

// One certificate problem: the notification's flag, the error code that names the same
// problem when WinHTTP reports it directly, and the reason shown.
struct CertificateProblem {
  uint32_t flag;
  uint32_t code;
  const char16_t* reason;
};

constexpr CertificateProblem kProblems[] = {
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, ERROR_WINHTTP_SECURE_INVALID_CA,
     u"it was not issued by a trusted authority"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
     u"it was issued for another name"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
     u"it has expired or is not valid yet"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, ERROR_WINHTTP_SECURE_CERT_REVOKED,
     u"it has been revoked"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, ERROR_WINHTTP_SECURE_CERT_REV_FAILED,
     u"its revocation could not be checked"},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE,
     u"it is not meant for a server"},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, ERROR_WINHTTP_SECURE_INVALID_CERT,
     u"it is not a valid certificate"},
};

}  // namespace

std::optional<std::u16string> SecureFailureText(uint32_t code, uint32_t flags) {
  std::u16string reasons;
  bool secure = code == ERROR_WINHTTP_SECURE_FAILURE;
  for (const auto& problem : kProblems) {
    if (code == problem.code) secure = true;
    if (code == problem.code || (flags & problem.flag)) {
      reasons += (reasons.empty() ? u": " : u"; ") + std::u16string(problem.reason);
    }
  }
  if (!reasons.empty()) return u"The server's certificate was refused" + reasons;
  if (secure || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
      (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)) {
    return u"The secure connection to the server could not be set up";
  }
  return std::nullopt;
}

}  // namespace zorn::net
