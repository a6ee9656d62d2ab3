// The verification of a user against the customer-information service, with or without the
// window: the request, the reply, the record applied to the settings, the password and
// version checks. The boxes' texts go to the caller's notice.
#pragma once

#include <functional>
#include <string>

#include "run/RunHost.h"

struct UserVerification {
  enum class Result { NoAnswer, Refused, Accepted };
  Result result = Result::Refused;
  std::u16string vendorCaption;  // lbl_Vendor's caption once accepted
};

using VerificationNotice = std::function<void(zorn::run::NoticeKind, const std::u16string&)>;

// Sends the request and checks the reply; the texts of a refusal (and of a request that
// failed) go to `notice`. The passwords of the record and the operator's are registered with
// the installation log before anything can write them.
UserVerification VerifyUser(const std::u16string& id, const std::u16string& password,
                            const VerificationNotice& notice);
