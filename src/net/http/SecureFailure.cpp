// Texts for WinHTTP's certificate and secure-channel failures.
#include "net/http/SecureFailure.h"

#include "net/Certificate.h"

#include "sys/win.h"

#include <winhttp.h>  // after sys/win.h, which brings in <windows.h>

namespace zorn::net {
namespace {

// One certificate problem: the notification's flag and the error code that names the same
// problem when WinHTTP reports it directly.
struct CertificateFlag {
  uint32_t flag;
  uint32_t code;
  CertificateProblem problem;
};

// The order of the rows is the order in which the reasons appear in the message.
constexpr CertificateFlag kProblems[] = {
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, ERROR_WINHTTP_SECURE_INVALID_CA,
     CertificateProblem::UnknownIssuer},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
     CertificateProblem::WrongName},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
     CertificateProblem::Expired},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, ERROR_WINHTTP_SECURE_CERT_REVOKED,
     CertificateProblem::Revoked},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, ERROR_WINHTTP_SECURE_CERT_REV_FAILED,
     CertificateProblem::RevocationUnknown},
    {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE,
     CertificateProblem::WrongUsage},
    {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, ERROR_WINHTTP_SECURE_INVALID_CERT,
     CertificateProblem::Invalid},
};

}  // namespace

// The flags are looked at whatever the code is, so they must belong to the same request as the
// code.
std::optional<std::u16string> SecureFailureText(uint32_t code, uint32_t flags) {
  std::u16string reasons;
  bool secure = code == ERROR_WINHTTP_SECURE_FAILURE;
  for (const auto& problem : kProblems) {
    if (code == problem.code) secure = true;
    // One test for both sources, so a problem named by the code and by its flag is listed once.
    // Flags for an unknown issuer and an expired date give ": ", the first reason, "; " and the
    // second.
    if (code == problem.code || (flags & problem.flag)) {
      reasons += (reasons.empty() ? u": " : u"; ") + CertificateReason(problem.problem);
    }
  }
  // Certificate reasons come before the general text below, even when the channel error is
  // reported too, because they tell the user more.
  if (!reasons.empty()) return u"The server's certificate was refused" + reasons;
  if (secure || code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR ||
      (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)) {
    return u"The secure connection to the server could not be set up";
  }
  // With no secure code and no known flag, as for a plain timeout, the caller gets nothing and has
  // to word the error itself.
  return std::nullopt;
}

}  // namespace zorn::net
