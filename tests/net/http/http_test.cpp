// The WinHTTP GET against the demo customer-information service (under Wine).
#include <gtest/gtest.h>

#include "../../support/CustInfoService.h"
#include "../../support/Listener.h"
#include "base/Error.h"
#include "net/http/HttpGet.h"

namespace {

using namespace std::chrono_literals;
using zorn::net::HttpGetOptions;
using zorn::net::HttpGetText;

class HttpGet : public ::testing::Test {
 protected:
  std::u16string base = zorn::test::CustInfoBase();
  void SetUp() override {
    // The service is a fixture of these tests (ctest starts it): without it they fail.
    ASSERT_FALSE(base.empty()) << "the demo customer-information service's port cannot be read";
  }
  std::u16string Ask(const std::u16string& reversedId, const HttpGetOptions& options = {}) {
    return HttpGetText(base + u"/OnlineAS/asp/GetCustInfo.asp?ID=" + reversedId, options);
  }
  // The error message of a request that must fail.
  std::u16string ErrorOf(const std::u16string& url, const HttpGetOptions& options = {}) {
    try {
      HttpGetText(url, options);
    } catch (const zorn::Error& e) {
      return e.Message();
    }
    return u"(no error)";
  }
};

TEST_F(HttpGet, ReturnsTheBodyAndSendsTheFixedHeaders) {
  const std::u16string body = Ask(u"1RESUPTTH");  // "HTTPUSER1" is not a customer
  EXPECT_EQ(body, u"");
  EXPECT_EQ(Ask(u"METIENO"), u"UFc9T25lMTIzNA==");  // ONEITEM: "PW=One1234"
  const std::string requests = zorn::test::CustInfoRequests();
  const size_t at = requests.find("\"id\": \"1RESUPTTH\"");
  ASSERT_NE(at, std::string::npos) << requests;
  const std::string line = requests.substr(at, requests.find('\n', at) - at);
  EXPECT_NE(line.find("\"Accept\": \"text/html, */*\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"User-Agent\": \"Mozilla/3.0 (compatible; Indy Library)\""),
            std::string::npos)
      << line;
}

TEST_F(HttpGet, FailureStatusesAndRedirectsRaiseTheStatusLine) {
  EXPECT_EQ(ErrorOf(base + u"/nothing/here"), u"HTTP/1.1 404 Not Found");
  EXPECT_EQ(ErrorOf(base + u"/OnlineAS/asp/GetCustInfo.asp?ID=NEKORB"),
            u"HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(ErrorOf(base + u"/OnlineAS/asp/GetCustInfo.asp?ID=DEVOM"), u"HTTP/1.1 302 Found");
}

TEST_F(HttpGet, SilentServerRunsIntoTheReceiveTimeOut) {
  HttpGetOptions options;
  options.receiveTimeout = 500ms;
  EXPECT_EQ(ErrorOf(base + u"/OnlineAS/asp/GetCustInfo.asp?ID=WOLS", options),
            u"The operation timed out");
}

TEST(HttpGetNoService, EachFailureRaisesItsOwnText) {
  const std::u16string refused =
      u"http://127.0.0.1:" + zorn::U16(std::to_string(zorn::test::RefusingPort())) + u"/";
  const struct {
    std::u16string url, message;
  } cases[] = {
      {refused, u"Could not connect to the server"},
      {u"ftp://127.0.0.1/", u"The address's scheme is not http or https"},
      {u"no address", u"The address's scheme is not http or https"},
      {u"http://127.0.0.1:99999/", u"The address is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.url));
    try {
      HttpGetText(c.url);
      ADD_FAILURE() << "no error";
    } catch (const zorn::Error& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
