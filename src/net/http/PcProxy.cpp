// The PC's proxy settings through WinHTTP.
#include "net/http/PcProxy.h"

#include "sys/token.h"

namespace zorn::net {
namespace {

// WinHTTP hands out its proxy strings from GlobalAlloc; this takes one over.
std::u16string TakeGlobalText(LPWSTR text) {
  if (!text) return {};
  std::u16string copy = sys::U(text);
  ::GlobalFree(text);
  return copy;
}

bool RunsAsSystem() {
  const sys::unique_handle token = sys::ThisProcessToken();
  return token && sys::IsLocalSystem(token.get());
}

// The machine's WinHTTP proxy, the one WINHTTP_ACCESS_TYPE_DEFAULT_PROXY would take, read
// as settings so that it goes the same way as the user's fixed proxy and the log names the
// server that carries the check.
ProxySettings MachineSettings() {
  ProxySettings settings;
  settings.origin = ProxyOrigin::MachineSettings;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetDefaultProxyConfiguration(&info)) return settings;
  std::u16string proxy = TakeGlobalText(info.lpszProxy);
  std::u16string bypass = TakeGlobalText(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    settings.proxy = std::move(proxy);
    settings.bypass = std::move(bypass);
  }
  return settings;
}

// The configuration script or detection resolved for the url; false when it fails.
bool ResolveAutomatically(HINTERNET session, const ProxySettings& settings,
                          const std::wstring& url, WINHTTP_PROXY_INFO& info) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  const std::wstring script = sys::W(settings.autoConfigUrl);
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  // The script's server is asked without the user's sign-in first, with it only when it
  // asks for one.
  options.fAutoLogonIfChallenged = FALSE;
  if (::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return true;
  if (::GetLastError() != ERROR_WINHTTP_LOGIN_FAILURE) return false;
  options.fAutoLogonIfChallenged = TRUE;
  return ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) != FALSE;
}

}  // namespace

ProxySettings PcProxySettings() {
  if (RunsAsSystem()) return MachineSettings();
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&user)) return MachineSettings();
  ProxySettings settings;
  settings.autoDetect = user.fAutoDetect != FALSE;
  settings.autoConfigUrl = TakeGlobalText(user.lpszAutoConfigUrl);
  settings.proxy = TakeGlobalText(user.lpszProxy);
  settings.bypass = TakeGlobalText(user.lpszProxyBypass);
  return settings;
}

ProxyRoute ResolveProxyRoute(HINTERNET session, const ProxySettings& settings,
                             const std::wstring& url, std::u16string_view scheme,
                             std::u16string_view host, unsigned port) {
  // A request to this PC itself (loopback) asks no script and no detection, unless the
  // bypass list sends loopback through the proxy ("<-loopback>").
  if (BypassesProxy(u"", scheme, host, port) &&
      BypassesProxy(settings.bypass, scheme, host, port))
    return {};
  if (settings.autoDetect || !settings.autoConfigUrl.empty()) {
    WINHTTP_PROXY_INFO info{};
    if (ResolveAutomatically(session, settings, url, info)) {
      const std::u16string proxy = TakeGlobalText(info.lpszProxy);
      const std::u16string bypass = TakeGlobalText(info.lpszProxyBypass);
      if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return {};
      return FixedProxyRoute(proxy, bypass, ProxyOrigin::AutoConfig, scheme, host, port);
    }
  }
  return FixedProxyRoute(settings.proxy, settings.bypass, settings.origin, scheme, host, port);
}

}  // namespace zorn::net
