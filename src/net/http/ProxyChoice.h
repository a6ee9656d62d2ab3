// Which way the customer check goes: through the proxy the PC is set to use, or direct.
// The pure parts (reading a proxy list and a bypass list, the log's words) are portable; the
// PC's settings are read and resolved in PcProxy (Windows).
#pragma once

#include <string>
#include <string_view>

namespace zorn::net {

// Where a PC's proxy settings come from; the log names it.
enum class ProxyOrigin {
  UserSettings,     // the user's Internet settings: a fixed proxy with its bypass list
  AutoConfig,       // the user's Internet settings: a configuration script or detection
  MachineSettings,  // the machine's WinHTTP proxy (netsh winhttp set proxy), for SYSTEM
};

// A PC's proxy settings as Windows gives them.
struct ProxySettings {
  ProxyOrigin origin = ProxyOrigin::UserSettings;
  bool autoDetect = false;
  std::u16string autoConfigUrl;  // empty: no configuration script
  std::u16string proxy;          // the fixed proxy list, e.g. "10.0.0.5:8080" or "http=a:80;https=b:443"
  std::u16string bypass;         // e.g. "<local>;*.corp.example;10.*"
};

// The way of one request: direct (no server) or through a proxy server ("host:port").
struct ProxyRoute {
  std::u16string server;
  ProxyOrigin origin = ProxyOrigin::UserSettings;
  bool Direct() const { return server.empty(); }
};

// The proxy server of a list for a scheme ("http" or "https"), as WinHTTP reads the list:
// entries separated by ';' or blanks, each "[scheme=][scheme://]host[:port]". An entry for the
// scheme wins over one for every scheme; the first such entry is taken; entries for other
// schemes (ftp=, socks=) never apply. Empty when none applies.
std::u16string ProxyForScheme(std::u16string_view list, std::u16string_view scheme);

// Whether a request to host goes direct by the bypass list: entries separated by ';', ','
// or blanks, each a host pattern with '*' wildcards (any letter case), optionally with
// "scheme://" before it and ":port" after it; "<local>" stands for every name without a dot.
// The loopback names and addresses (localhost, 127.*, [::1]) always go direct, unless the list
// holds "<-loopback>".
bool BypassesProxy(std::u16string_view bypass, std::u16string_view scheme,
                   std::u16string_view host, unsigned port);

// The route of a request through a fixed proxy list and its bypass list.
ProxyRoute FixedProxyRoute(std::u16string_view proxy, std::u16string_view bypass,
                           ProxyOrigin origin, std::u16string_view scheme,
                           std::u16string_view host, unsigned port);

// The installation log's line for a check, e.g. "customer check through proxy
// 10.0.0.5:8080 (the user's Internet settings)" or "customer check: direct".
std::u16string ProxyRouteLogLine(const ProxyRoute& route);

}  // namespace zorn::net
