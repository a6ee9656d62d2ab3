// HTTP GET through WinHTTP.
#include "net/http/HttpGet.h"

#include "base/Error.h"
#include "net/http/PcProxy.h"
#include "net/http/SecureFailure.h"
#include "net/http/WinHttpHandle.h"

namespace zorn::net {
namespace {

std::u16string WinHttpErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine's WinHTTP reports for a receive time-out
      return u"The operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return u"The server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return u"Could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR: return u"The connection with the server was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return u"The server returned an invalid response";
    case ERROR_WINHTTP_INVALID_URL: return u"The address is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return u"The address's scheme is not http or https";
    default: break;
  }
  if (code >= WSABASEERR && code < WSABASEERR + 2000) return sys::U(sys::SystemMessage(code));
  return u"WinHTTP error " + sys::U(std::to_wstring(code));
}

// `secureFlags`: the certificate problems WinHTTP reported for the request, if any.
[[noreturn]] void Fail(DWORD code, DWORD secureFlags = 0) {
  if (auto secure = SecureFailureText(code, secureFlags)) throw Error(*secure);
  throw Error(WinHttpErrorText(code));
}

// Collects the flags of secure-failure notifications into the DWORD that the request's
// context points to. Called on the requesting thread, inside WinHttpSendRequest.
void CALLBACK NoteSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && info &&
      length >= sizeof(DWORD))
    *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(info);
}

int Ms(std::chrono::milliseconds value) { return static_cast<int>(value.count()); }

std::wstring QueryHeader(HINTERNET request, DWORD what) {
  DWORD bytes = 0;
  ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
  if (bytes == 0) return {};
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD bytes = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &bytes,
                             WINHTTP_NO_HEADER_INDEX))
    Fail(::GetLastError());
  return status;
}

// A WinHTTP session with the installer's waits, direct or through one proxy server.
unique_hinternet OpenSession(const HttpGetOptions& options, DWORD access,
                             const std::u16string& proxy) {
  const std::wstring server = sys::W(proxy);
  unique_hinternet session(::WinHttpOpen(
      sys::WP(options.userAgent), access,
      server.empty() ? WINHTTP_NO_PROXY_NAME : server.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) Fail(::GetLastError());
  ::WinHttpSetTimeouts(session.get(), Ms(options.resolveTimeout), Ms(options.connectTimeout),
                       Ms(options.sendTimeout), Ms(options.receiveTimeout));
  return session;
}

// Sends the request and waits for the response's headers.
void Send(HINTERNET request, const std::wstring& headers, DWORD& secureFlags) {
  if (!::WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, reinterpret_cast<DWORD_PTR>(&secureFlags)) ||
      !::WinHttpReceiveResponse(request, nullptr))
    Fail(::GetLastError(), secureFlags);
}

// After a proxy's 407: the logged-on user's sign-in for the proxy, by the strongest scheme of
// Windows' own that the proxy offers. Basic would need a stored name and password: refused.
void SignInToProxy(HINTERNET request, const ProxyRoute& route) {
  DWORD supported = 0, first = 0, target = 0;
  if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) Fail(::GetLastError());
  DWORD scheme = 0;
  if (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
  else if (supported & WINHTTP_AUTH_SCHEME_NTLM) scheme = WINHTTP_AUTH_SCHEME_NTLM;
  if (scheme == 0)
    throw Error(u"The proxy " + route.server +
                u" asks for a sign-in other than Windows' own (Negotiate or NTLM): none is sent");
  // The user's own sign-in (no name, no password) may go to the proxy the PC names.
  DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
  ::WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
  if (!::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr,
                               nullptr))
    Fail(::GetLastError());
}

}  // namespace

std::u16string HttpGetText(const std::u16string& url, const HttpGetOptions& options) {
  const std::wstring address = sys::W(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts))
    Fail(::GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    Fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  // A session without a proxy resolves the route (a configuration script, detection); a
  // request through a proxy gets a session of that proxy.
  unique_hinternet session = OpenSession(options, WINHTTP_ACCESS_TYPE_NO_PROXY, u"");
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const ProxyRoute route =
      ResolveProxyRoute(session.get(), options.proxy ? *options.proxy : PcProxySettings(), address,
                        https ? u"https" : u"http", sys::U(host), parts.nPort);
  if (options.onRoute) options.onRoute(route);
  if (!route.Direct())
    session = OpenSession(options, WINHTTP_ACCESS_TYPE_NAMED_PROXY, route.server);
  unique_hinternet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) Fail(::GetLastError());
  const DWORD secure = https ? WINHTTP_FLAG_SECURE : 0;
  unique_hinternet request(::WinHttpOpenRequest(connection.get(), L"GET", target.c_str(),
                                                nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                secure));
  if (!request) Fail(::GetLastError());
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  ::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                     sizeof noRedirects);
  // The wait for the response headers has an option of its own (90 s by default).
  DWORD headersTimeout = static_cast<DWORD>(options.receiveTimeout.count());
  ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersTimeout,
                     sizeof headersTimeout);
  // Certificates are checked (no check is switched off); what was wrong with a refused one
  // arrives through the secure-failure notification.
  DWORD secureFlags = 0;
  ::WinHttpSetStatusCallback(request.get(), NoteSecureFailure,
                             WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  const std::wstring headers = L"Accept: " + sys::W(options.accept);
  Send(request.get(), headers, secureFlags);
  DWORD status = StatusCode(request.get());
  if (status == HTTP_STATUS_PROXY_AUTH_REQ && !route.Direct()) {
    SignInToProxy(request.get(), route);
    Send(request.get(), headers, secureFlags);
    status = StatusCode(request.get());
    if (status == HTTP_STATUS_PROXY_AUTH_REQ)
      throw Error(u"The proxy " + route.server + u" refused this PC's sign-in (407)");
  }
  if (status < 200 || status > 299) {
    const std::wstring line = QueryHeader(request.get(), WINHTTP_QUERY_VERSION) + L" " +
                              std::to_wstring(status) + L" " +
                              QueryHeader(request.get(), WINHTTP_QUERY_STATUS_TEXT);
    throw Error(sys::U(line));
  }

  std::u16string body;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!::WinHttpReadData(request.get(), buffer, sizeof buffer, &got)) Fail(::GetLastError());
    if (got == 0) break;
    for (DWORD i = 0; i < got; ++i) body.push_back(static_cast<unsigned char>(buffer[i]));
  }
  return body;
}

}  // namespace zorn::net
