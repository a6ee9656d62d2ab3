// Local address lookup through the network stack and the executable's folder.
#include "app/LocalAddress.h"

#include <memory>
#include <vector>

#include "sys/win.h"

#include <iphlpapi.h>

// Asks the network stack for its addresses rather than resolving the computer's name,
// which can wait for a name server that does not answer.
std::u16string LocalIPv4Address() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return {};
  std::u16string loopback;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
      if (address->sin_family != AF_INET) continue;
      wchar_t text[INET_ADDRSTRLEN] = {};
      if (!::InetNtopW(AF_INET, &address->sin_addr, text, INET_ADDRSTRLEN)) continue;
      // A computer without a network still reports its loopback address, as a name lookup would.
      if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
        if (loopback.empty()) loopback = zorn::sys::U(text);
        continue;
      }
      return zorn::sys::U(text);
    }
  }
  return loopback;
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
