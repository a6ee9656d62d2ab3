// One HTTP GET through WinHTTP, as the customer-information request needs it: fixed
// headers, through the proxy the PC is set to use, no redirects, bounded waits. Windows only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "net/http/ProxyChoice.h"

namespace zorn::net {

struct HttpGetOptions {
  std::u16string accept = u"text/html, */*";
  std::u16string userAgent = u"Mozilla/3.0 (compatible; Indy Library)";
  std::chrono::milliseconds resolveTimeout{5000};
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds sendTimeout{10000};
  std::chrono::milliseconds receiveTimeout{10000};  // for the headers and each read of the body
  // The proxy settings to follow; none: the PC's (PcProxySettings).
  std::optional<ProxySettings> proxy;
  // Told the route once it is chosen, before the request is sent.
  std::function<void(const ProxyRoute&)> onRoute;
};

// GETs an http:// or https:// address and returns the body with each byte as one
// character (U+0000..U+00FF). Raises zorn::Error with a one-line message when the request
// cannot be made, a wait runs out, or the status is not 2xx (then the message is the status
// line, e.g. "HTTP/1.1 404 Not Found"); a redirect is not followed and counts as a failure.
// A proxy that asks for a sign-in (407) gets the logged-on user's, by Negotiate or NTLM only
// (never a stored name or password, never Basic), once; a second 407 is a failure.
std::u16string HttpGetText(const std::u16string& url, const HttpGetOptions& options = {});

}  // namespace zorn::net
