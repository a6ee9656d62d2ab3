// Local address lookup through Winsock and the executable's folder.
#include "app/LocalAddress.h"

#include <memory>

#include "sys/win.h"

WinsockSession::WinsockSession() {
  WSADATA data;
  started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinsockSession::~WinsockSession() {
  if (started_) ::WSACleanup();
}

std::u16string LocalIPv4Address() {
  WinsockSession winsock;  // the lookup object of this call
  char host[256] = {};
  if (::gethostname(host, sizeof(host)) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return {};
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  wchar_t text[INET_ADDRSTRLEN] = {};
  if (!::InetNtopW(AF_INET, &address->sin_addr, text, INET_ADDRSTRLEN)) return {};
  return zorn::sys::U(text);
}

std::u16string ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path: try again with room for it
  }
  const size_t slash = path.find_last_of(L"\\/");
  return zorn::sys::U(path.substr(0, slash == std::wstring::npos ? 0 : slash + 1));
}
