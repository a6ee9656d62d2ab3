// Proxy lists and bypass lists as the Internet settings and WinHTTP write them, and the log's
// words for the route a check takes.
#include <gtest/gtest.h>

#include "base/utf.h"
#include "net/http/ProxyChoice.h"

namespace {

using zorn::net::BypassesProxy;
using zorn::net::FixedProxyRoute;
using zorn::net::ProxyForScheme;
using zorn::net::ProxyOrigin;
using zorn::net::ProxyRouteLogLine;

TEST(ProxyChoice, TheProxyOfAListForEachScheme) {
  const struct {
    std::u16string list, http, https;
  } cases[] = {
      {u"", u"", u""},
      {u"10.0.0.5:8080", u"10.0.0.5:8080", u"10.0.0.5:8080"},
      {u"proxy.corp", u"proxy.corp", u"proxy.corp"},  // WinHTTP's port 80
      {u"http://10.0.0.5:8080", u"10.0.0.5:8080", u"10.0.0.5:8080"},
      {u"http=web:80;https=secure:443", u"web:80", u"secure:443"},
      {u"HTTPS=secure:443; HTTP=web:80", u"web:80", u"secure:443"},  // any letter case
      {u"http=web:80", u"web:80", u""},  // nothing for https: direct
      {u"ftp=files:21;socks=sock:1080", u"", u""},  // not for WinHTTP
      {u"all:3128;https=secure:443", u"all:3128", u"secure:443"},  // a scheme's entry wins
      {u"https=secure:443;all:3128", u"all:3128", u"secure:443"},
      {u"first:1 second:2", u"first:1", u"first:1"},  // the first entry of several
      {u"http=;https=s:1", u"", u"s:1"},
      {u" ;; a:1 ;", u"a:1", u"a:1"},
      {u"http=http://web:80", u"web:80", u""},
  };
  for (const auto& c : cases) {
    // All rows share the two assertions below, so the trace with the list is what tells which row
    // failed.
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.list));
    EXPECT_EQ(ProxyForScheme(c.list, u"http"), c.http);
    EXPECT_EQ(ProxyForScheme(c.list, u"https"), c.https);
  }
}

TEST(ProxyChoice, BypassListEntries) {
  const struct {
    std::u16string bypass, scheme, host;
    unsigned port;
    bool direct;
  } cases[] = {
      {u"", u"http", u"custinfo.tamsel.co.kr", 80, false},
      {u"<local>", u"http", u"intranet", 80, true},  // no dot: local
      {u"<local>", u"http", u"intranet.corp", 80, false},
      {u"<LOCAL>", u"http", u"intranet", 80, true},
      {u"<local>", u"http", u"fe80::1", 80, false},  // an address, not a name
      {u"*.corp.example", u"https", u"erp.corp.example", 443, true},
      {u"*.corp.example", u"https", u"corp.example", 443, false},
      {u"*.CORP.example", u"https", u"ERP.corp.EXAMPLE", 443, true},
      {u"10.*", u"http", u"10.1.2.3", 80, true},
      {u"10.*", u"http", u"110.1.2.3", 80, false},
      {u"a.example;b.example", u"http", u"b.example", 80, true},
      {u"a.example, b.example", u"http", u"b.example", 80, true},
      {u"a.example b.example", u"http", u"c.example", 80, false},
      {u"https://secure.example", u"https", u"secure.example", 443, true},
      {u"https://secure.example", u"http", u"secure.example", 80, false},  // another scheme
      {u"host.example:8080", u"http", u"host.example", 8080, true},
      {u"host.example:8080", u"http", u"host.example", 80, false},
      {u"host.example:*", u"http", u"host.example", 81, true},
      {u"*", u"http", u"anything.example", 80, true},
      {u"cust*.example", u"http", u"custinfo.example", 80, true},
      {u"cust*.example", u"http", u"info.example", 80, false},
      // Loopback goes direct whatever the list says, unless it says "<-loopback>".
      {u"", u"http", u"127.0.0.1", 8080, true},
      {u"", u"http", u"localhost", 8080, true},
      {u"", u"http", u"[::1]", 8080, true},
      {u"<-loopback>", u"http", u"127.0.0.1", 8080, false},
      {u"<-loopback>;127.0.0.1", u"http", u"127.0.0.1", 8080, true},
      {u"", u"http", u"127example.com", 80, false},
  };
  for (const auto& c : cases) {
    // The port is not in the trace: the two rows for "host.example:8080" print the same text and
    // are told apart by the expected value, true for 8080 and false for 80.
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.bypass + u" | " + c.scheme + u"://" + c.host));
    EXPECT_EQ(BypassesProxy(c.bypass, c.scheme, c.host, c.port), c.direct);
  }
}

// A direct route comes about in three ways here: no proxy at all, a bypass entry that matches, and
// a loopback host with an empty bypass list. In each the line drops the origin, even though the
// row gives one.
TEST(ProxyChoice, TheRouteAndTheLogLineNeverNameMoreThanTheServer) {
  const struct {
    std::u16string proxy, bypass, host;
    ProxyOrigin origin;
    std::u16string line;
  } cases[] = {
      {u"", u"", u"custinfo.example", ProxyOrigin::UserSettings, u"customer check: direct"},
      {u"10.0.0.5:8080", u"", u"custinfo.example", ProxyOrigin::UserSettings,
       u"customer check through proxy 10.0.0.5:8080 (the user's Internet settings)"},
      {u"10.0.0.5:8080", u"*.example", u"custinfo.example", ProxyOrigin::UserSettings,
       u"customer check: direct"},
      {u"http=web:80;https=secure:443", u"", u"custinfo.example", ProxyOrigin::MachineSettings,
       u"customer check through proxy secure:443 (the machine's WinHTTP settings)"},
      {u"pac.example:3128", u"", u"custinfo.example", ProxyOrigin::AutoConfig,
       u"customer check through proxy pac.example:3128 (the user's automatic proxy configuration)"},
      {u"10.0.0.5:8080", u"", u"127.0.0.1", ProxyOrigin::UserSettings, u"customer check: direct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(zorn::Utf16ToUtf8(c.proxy + u" | " + c.bypass));
    // The scheme is fixed to https, so the list "http=web:80;https=secure:443" has to log
    // secure:443. The line is made from the route alone, which keeps the checked host out of it.
    EXPECT_EQ(ProxyRouteLogLine(FixedProxyRoute(c.proxy, c.bypass, c.origin, u"https", c.host, 443)),
              c.line);
  }
}

}  // namespace
