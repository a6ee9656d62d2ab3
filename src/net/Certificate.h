// Why a server's certificate is refused, in words that the HTTPS login and the file
// server's TLS share, and the error that refuses a connection for it.
#pragma once

#include <string>

#include "base/Error.h"

namespace zorn::net {

enum class CertificateProblem {
  UnknownIssuer,      // the chain does not end at a trusted root (a self-signed one included)
  WrongName,          // issued for another name (or, for an address, without that address)
  Expired,            // expired or not valid yet
  Revoked,
  RevocationUnknown,  // its revocation could not be checked
  WrongUsage,         // not meant for a server
  Invalid,            // anything else: a broken signature, a malformed certificate
};

// "it has expired or is not valid yet", ...
std::u16string CertificateReason(CertificateProblem problem);

// A server whose certificate failed the check: nothing more was said to it. Not a network
// failure: trying again does not help.
class CertificateError : public Error {
 public:
  // "The certificate of HOST was refused: REASON" (and the system's detail in brackets).
  CertificateError(const std::u16string& host, CertificateProblem problem,
                   const std::u16string& detail = {});
  CertificateProblem Problem() const { return problem_; }

 private:
  CertificateProblem problem_;
};

}  // namespace zorn::net
