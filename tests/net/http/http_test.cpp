// The WinHTTP GET against the demo customer-information service (under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// Through the test proxies in front of the service (tools/proxy), with the proxy settings
// given as the PC's would be.
class HttpGetThroughProxy : public HttpGet {
 protected:
  // The settings of a fixed proxy: one of the test proxies, with a bypass list.
  static zorn::net::ProxySettings Fixed(const char* proxy, const std::u16string& bypass = u"") {
    zorn::net::ProxySettings settings;
    settings.proxy = u"127.0.0.1:" + zorn::U16(std::to_string(zorn::test::TestProxyPort(proxy)));
    settings.bypass = bypass;
    return settings;
  }
  // The options that follow the settings and keep the log line of the route they chose.
  HttpGetOptions Through(const zorn::net::ProxySettings& settings) {
    HttpGetOptions options;
    options.proxy = settings;
    options.onRoute = [this](const zorn::net::ProxyRoute& route) {
      lines.push_back(zorn::net::ProxyRouteLogLine(route));
    };
    return options;
  }
  // The service's address under the name only the plain proxy knows.
  std::u16string ProxyOnly(const std::u16string& path) {
    return u"http://custinfo.proxy-only.test:" + base.substr(base.rfind(u':') + 1) + path;
  }
  static std::u16string Through(const std::u16string& server, const char16_t* origin) {
    return u"customer check through proxy " + server + u" (" + origin + u")";
  }
  std::vector<std::u16string> lines;
};

TEST_F(HttpGetThroughProxy, AFixedProxyCarriesTheRequestUnlessTheBypassListNamesTheHost) {
  ASSERT_NE(zorn::test::TestProxyPort("plain"), 0) << "the test proxies are not running";
  const auto plain = Fixed("plain", u"<local>;*.corp.example");
  const std::u16string path = u"/OnlineAS/asp/GetCustInfo.asp?ID=METIENO";
  EXPECT_EQ(HttpGetText(ProxyOnly(path), Through(plain)), u"UFc9T25lMTIzNA==");
  EXPECT_NE(zorn::test::TestProxyRequests("plain").find("GET " + zorn::Utf16ToUtf8(ProxyOnly(path))),
            std::string::npos);
  // The status line of a refusal comes through the proxy as the service sent it.
  EXPECT_EQ(ErrorOf(ProxyOnly(u"/nothing/here"), Through(plain)), u"HTTP/1.1 404 Not Found");
  // Loopback goes direct, unless the bypass list says "<-loopback>".
  const std::string before = zorn::test::TestProxyRequests("plain");
  EXPECT_EQ(Ask(u"METIENO", Through(plain)), u"UFc9T25lMTIzNA==");
  EXPECT_EQ(zorn::test::TestProxyRequests("plain"), before);
  // (By the name localhost: Wine's WinHTTP asks a proxy of the same address as the server
  // for the path alone.)
  const std::u16string local = u"http://localhost:" + base.substr(base.rfind(u':') + 1) + path;
  EXPECT_EQ(HttpGetText(local, Through(Fixed("plain", u"<-loopback>"))), u"UFc9T25lMTIzNA==");
  EXPECT_NE(zorn::test::TestProxyRequests("plain").size(), before.size());
  const std::u16string through = Through(plain.proxy, u"the user's Internet settings");
  EXPECT_EQ(lines, (std::vector<std::u16string>{through, through, u"customer check: direct", through}));
}

TEST_F(HttpGetThroughProxy, HttpsGoesThroughATunnelAndTheCertificateIsStillChecked) {
  // The service speaks plain http: the secure connection through the tunnel fails.
  const std::u16string url = u"https://custinfo.proxy-only.test:" +
                             base.substr(base.rfind(u':') + 1) + u"/OnlineAS/asp/GetCustInfo.asp?ID=X";
  EXPECT_EQ(ErrorOf(url, Through(Fixed("plain"))),
            u"The secure connection to the server could not be set up");
  EXPECT_NE(zorn::test::TestProxyRequests("plain").find(
                "CONNECT custinfo.proxy-only.test:" + zorn::Utf16ToUtf8(base.substr(base.rfind(u':') + 1))),
            std::string::npos);
}

TEST_F(HttpGetThroughProxy, AConfigurationScriptIsResolvedAndAFailedOneFallsBack) {
  const std::u16string proxy = Fixed("plain").proxy;
  const std::u16string path = u"/OnlineAS/asp/GetCustInfo.asp?ID=METIENO";
  const struct {
    std::u16string script;  // served by the plain proxy itself
    bool fixed;             // with the plain proxy as the fixed proxy too
    std::u16string line, error;
  } cases[] = {
      {u"/proxy.pac", false, Through(proxy, u"the user's automatic proxy configuration"), u""},
      {u"/missing.pac", true, Through(proxy, u"the user's Internet settings"), u""},
      {u"/missing.pac", false, u"customer check: direct", u"The server name could not be resolved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.script));
    zorn::net::ProxySettings settings = c.fixed ? Fixed("plain") : zorn::net::ProxySettings{};
    settings.autoConfigUrl = u"http://" + proxy + c.script;
    lines.clear();
    if (c.error.empty()) {
      EXPECT_EQ(HttpGetText(ProxyOnly(path), Through(settings)), u"UFc9T25lMTIzNA==");
    } else {
      EXPECT_EQ(ErrorOf(ProxyOnly(path), Through(settings)), c.error);
    }
    EXPECT_EQ(lines, std::vector<std::u16string>{c.line});
  }
}

TEST_F(HttpGetThroughProxy, AProxySignInIsTheUsersOwnAndTriedOnce) {
  const struct {
    const char* proxy;
    std::u16string message;
    size_t requests;  // the proxy saw the first request, and the retry with a sign-in
  } cases[] = {
      {"basic", u" asks for a sign-in other than Windows' own (Negotiate or NTLM): none is sent", 1},
      {"windows", u" refused this PC's sign-in (407)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    const auto settings = Fixed(c.proxy);
    const std::string before = zorn::test::TestProxyRequests(c.proxy);
    EXPECT_EQ(ErrorOf(ProxyOnly(u"/OnlineAS/asp/GetCustInfo.asp?ID=OMED"), Through(settings)),
              u"The proxy " + settings.proxy + c.message);
    const std::string seen = zorn::test::TestProxyRequests(c.proxy).substr(before.size());
    EXPECT_EQ(static_cast<size_t>(std::count(seen.begin(), seen.end(), '\n')), c.requests) << seen;
    EXPECT_EQ(seen.find("Basic"), std::string::npos);
  }
}

}  // namespace
