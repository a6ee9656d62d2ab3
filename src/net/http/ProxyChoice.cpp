// Proxy lists and bypass lists as WinHTTP and the Internet settings write them.
#include "net/http/ProxyChoice.h"

#include <vector>

namespace zorn::net {
namespace {

// Folds A to Z alone; a letter outside ASCII comes back unchanged, so it must match exactly
// wherever this is used.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// Comparing the sizes first is what makes b[i] valid in the loop.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The list's entries, split at any of the separators; empty entries dropped.
std::vector<std::u16string_view> Entries(std::u16string_view list, std::u16string_view separators) {
  // The entries are views into the list's own text, so that text must outlive them.
  std::vector<std::u16string_view> entries;
  size_t start = 0;
  // A separator at the very end leaves start equal to the size, which yields an empty entry that
  // is dropped. For "a;;b" the entries are at 0 and 3, the empty one at 2 is skipped, and start
  // then becomes 5, past the size of 4, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// Removes "scheme://" from the front of an entry; answers the scheme (empty if none).
std::u16string_view TakeScheme(std::u16string_view& entry) {
  const size_t at = entry.find(u"://");
  if (at == std::u16string_view::npos) return {};
  const std::u16string_view scheme = entry.substr(0, at);
  entry.remove_prefix(at + 3);
  return scheme;
}

// '*' matches any run of characters, everything else itself in any letter case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  // star is the place of the last '*' met and resume the text position up to which that '*' has
  // swallowed characters.
  size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last '*' swallows one character more and matching restarts behind it.
      // With "*.corp" against "a.b.corp", the first '.' matches but 'c' meets 'b', so the '*'
      // grows until it covers "a.b" and the rest fits. Going back to an earlier '*' is not needed,
      // since the last one can take up whatever is left.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool IsLoopback(std::u16string_view host) {
  return SameText(host, u"localhost") || host.starts_with(u"127.") || host == u"[::1]" ||
         host == u"::1";
}

// Whether one bypass entry ("[scheme://]host-pattern[:port]") names the request.
bool EntryMatches(std::u16string_view entry, std::u16string_view scheme,
                  std::u16string_view host, unsigned port) {
  const std::u16string_view entryScheme = TakeScheme(entry);
  if (!entryScheme.empty() && !SameText(entryScheme, scheme)) return false;
  // A port after the last ':' (an IPv6 address keeps its colons inside brackets).
  const size_t colon = entry.rfind(u':');
  if (colon != std::u16string_view::npos && entry.find(u']', colon) == std::u16string_view::npos &&
      (entry.front() == u'[' || entry.find(u':') == colon)) {
    const std::u16string_view portText = entry.substr(colon + 1);
    entry = entry.substr(0, colon);
    // "host:" and "host:*" accept any port.
    if (portText != u"*" && portText != u"") {
      unsigned value = 0;
      for (char16_t c : portText) {
        // The limit is tested before the next digit is added, so value cannot exceed 655359 and
        // cannot overflow, however long the digits run.
        if (c < u'0' || c > u'9' || value > 65535) return false;
        value = value * 10 + (c - u'0');
      }
      if (value != port) return false;
    }
  }
  return WildcardMatch(entry, host);
}

}  // namespace

std::u16string ProxyForScheme(std::u16string_view list, std::u16string_view scheme) {
  // Held back until the whole list is read, because an entry for the scheme may follow it.
  // "b:3128;http=a:80" gives "a:80" for http and "b:3128" for https.
  std::u16string_view forEveryScheme;
  for (std::u16string_view entry : Entries(list, u"; \t\r\n")) {
    const size_t equals = entry.find(u'=');
    if (equals != std::u16string_view::npos) {
      if (!SameText(entry.substr(0, equals), scheme)) continue;
      entry.remove_prefix(equals + 1);
      TakeScheme(entry);
      // An entry with nothing after "http=" is passed over, and the search goes on.
      if (!entry.empty()) return std::u16string(entry);
    } else if (forEveryScheme.empty()) {
      TakeScheme(entry);
      forEveryScheme = entry;
    }
  }
  return std::u16string(forEveryScheme);
}

bool BypassesProxy(std::u16string_view bypass, std::u16string_view scheme,
                   std::u16string_view host, unsigned port) {
  bool loopbackDirect = true;
  // This needs a pass of its own, because "<-loopback>" may stand anywhere in the list and must be
  // known before the loopback test below.
  for (std::u16string_view entry : Entries(bypass, u";, \t\r\n")) {
    if (SameText(entry, u"<-loopback>")) loopbackDirect = false;
  }
  if (loopbackDirect && IsLoopback(host)) return true;
  for (std::u16string_view entry : Entries(bypass, u";, \t\r\n")) {
    if (SameText(entry, u"<local>")) {
      // The colon test keeps a bare IPv6 address, which has no dot either, from counting as a
      // local name.
      if (host.find(u'.') == std::u16string_view::npos && host.find(u':') == std::u16string_view::npos)
        return true;
    } else if (!SameText(entry, u"<-loopback>") && EntryMatches(entry, scheme, host, port)) {
      return true;
    }
  }
  return false;
}

ProxyRoute FixedProxyRoute(std::u16string_view proxy, std::u16string_view bypass,
                           ProxyOrigin origin, std::u16string_view scheme,
                           std::u16string_view host, unsigned port) {
  // An empty route has no server, which is what Direct() tests. A list without an entry for the
  // scheme gives a direct route in the same way.
  if (BypassesProxy(bypass, scheme, host, port)) return {};
  return {ProxyForScheme(proxy, scheme), origin};
}

std::u16string ProxyRouteLogLine(const ProxyRoute& route) {
  if (route.Direct()) return u"customer check: direct";
  const char16_t* origin = u"";
  switch (route.origin) {
    case ProxyOrigin::UserSettings: origin = u"the user's Internet settings"; break;
    case ProxyOrigin::AutoConfig: origin = u"the user's automatic proxy configuration"; break;
    case ProxyOrigin::MachineSettings: origin = u"the machine's WinHTTP settings"; break;
  }
  return u"customer check through proxy " + route.server + u" (" + origin + u")";
}

}  // namespace zorn::net
