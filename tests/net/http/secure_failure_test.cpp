// The words for a refused secure connection: from the error code and from the certificate
// problems of the secure-failure notification.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "net/http/SecureFailure.h"
#include "sys/win.h"

#include <winhttp.h>

namespace {

// The text can come from either argument: a code that names the problem needs no flags, while the
// general ERROR_WINHTTP_SECURE_FAILURE depends on them. Several flags give several reasons after
// one opening, joined by "; ", with the name before the date. Without flags the general code falls
// back to the channel text, which blames no certificate.
TEST(SecureFailureText, NamesEveryProblemThatWinHttpReports) {
  constexpr char16_t kUntrusted[] =
      u"The server's certificate was refused: it was not issued by a trusted authority";
  constexpr char16_t kChannel[] = u"The secure connection to the server could not be set up";
  const struct {
    uint32_t code, flags;
    std::u16string text;
  } cases[] = {
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, kUntrusted},
      {ERROR_WINHTTP_SECURE_INVALID_CA, 0, kUntrusted},
      {ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       u"The server's certificate was refused: it was issued for another name; "
       u"it has expired or is not valid yet"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, 0, u"The server's certificate was refused: it has been revoked"},
      {ERROR_WINHTTP_SECURE_FAILURE, 0, kChannel},  // no notification came
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, 0, kChannel},  // what Wine reports
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.text));
    EXPECT_EQ(zorn::net::SecureFailureText(c.code, c.flags), c.text);
  }
  // Codes that do not concern the secure connection must give no text at all, not the channel
  // text, so the result is tested for presence here.
  EXPECT_FALSE(zorn::net::SecureFailureText(ERROR_WINHTTP_CANNOT_CONNECT, 0));
  EXPECT_FALSE(zorn::net::SecureFailureText(ERROR_WINHTTP_TIMEOUT, 0));
}

}  // namespace
