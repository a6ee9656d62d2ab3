// The texts of certificate problems.
#include "net/Certificate.h"

namespace zorn::net {

// Gives each certificate problem its wording, which the CertificateError constructor builds into
// the message while keeping the problem itself for Problem().
std::u16string CertificateReason(CertificateProblem problem) {
  switch (problem) {
    case CertificateProblem::UnknownIssuer: return u"it was not issued by a trusted authority";
    case CertificateProblem::WrongName: return u"it was issued for another name";
    case CertificateProblem::Expired: return u"it has expired or is not valid yet";
    case CertificateProblem::Revoked: return u"it has been revoked";
    case CertificateProblem::RevocationUnknown: return u"its revocation could not be checked";
    case CertificateProblem::WrongUsage: return u"it is not meant for a server";
    // Leaves the switch for the general text below.
    case CertificateProblem::Invalid: break;
  }
  return u"it is not a valid certificate";
}

// For host h and Expired the text ends in "was refused: it has expired or is not valid yet"; a
// detail follows in brackets, and an empty one adds nothing.
CertificateError::CertificateError(const std::u16string& host, CertificateProblem problem,
                                   const std::u16string& detail)
    : Error(u"The certificate of " + host + u" was refused: " + CertificateReason(problem) +
            (detail.empty() ? u"" : u" (" + detail + u")")),
      problem_(problem) {}

}  // namespace zorn::net
