// The proxy this PC is set to use for a request: the user's Internet settings (a fixed proxy
// with its bypass list, a configuration script, automatic detection), or for a run as SYSTEM,
// which has no user settings that apply, the machine's WinHTTP proxy. Windows only.
#pragma once

#include <string>

#include "net/http/ProxyChoice.h"
#include "net/http/WinHttpHandle.h"

namespace zorn::net {

// The settings of the user the installer runs as; SYSTEM's (or a user's that cannot be read)
// are the machine's WinHTTP proxy, which `netsh winhttp set proxy` sets.
ProxySettings PcProxySettings();

// The route of a GET of url (already taken apart: scheme "http" or "https", host, port). A
// configuration script or automatic detection is resolved for the url through the session
// (WinHttpGetProxyForUrl); when that fails, the fixed proxy is taken if there is one, else
// the request goes direct.
ProxyRoute ResolveProxyRoute(HINTERNET session, const ProxySettings& settings,
                             const std::wstring& url, std::u16string_view scheme,
                             std::u16string_view host, unsigned port);

}  // namespace zorn::net
