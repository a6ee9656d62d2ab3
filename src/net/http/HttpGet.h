// One HTTP GET through WinHTTP, as the customer-information request needs it: fixed
// headers, no proxy, no redirects, bounded waits. Windows only.
#pragma once

#include <chrono>
#include <string>

namespace zorn::net {

struct HttpGetOptions {
  std::u16string accept = u"text/html, */*";
  std::u16string userAgent = u"Mozilla/3.0 (compatible; Indy Library)";
  std::chrono::milliseconds resolveTimeout{5000};
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds sendTimeout{10000};
  std::chrono::milliseconds receiveTimeout{10000};  // for the headers and each read of the body
};

// GETs an http:// or https:// address and returns the body with each byte as one
// character (U+0000..U+00FF). Raises zorn::Error with a one-line message when the request
// cannot be made, a wait runs out, or the status is not 2xx (then the message is the status
// line, e.g. "HTTP/1.1 404 Not Found"); a redirect is not followed and counts as a failure.
std::u16string HttpGetText(const std::u16string& url, const HttpGetOptions& options = {});

}  // namespace zorn::net
