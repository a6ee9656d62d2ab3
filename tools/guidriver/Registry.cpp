// Registry queries for tests and the demo, answered without the installer's window.
#include "Registry.h"

#include "Json.h"
#include "sys/win.h"

#include <sddl.h>  // after sys/win.h, which brings in <windows.h>

namespace {

int Fail(const char* message) { return PrintError(message); }

void FreeLocal(HLOCAL memory) { ::LocalFree(memory); }
// Memory the security functions allocate for their caller.
using unique_local = zorn::sys::unique_any<zorn::sys::null_traits<HLOCAL, FreeLocal>>;

HKEY RootOf(const std::u16string& name) {
  if (name == u"HKCU") return HKEY_CURRENT_USER;
  if (name == u"HKLM") return HKEY_LOCAL_MACHINE;
  return nullptr;
}

// regget ROOT KEY VALUE: {"type": n, "data": text} of a string value.
int RegGet(const std::vector<std::u16string>& args) {
  if (args.size() != 4 || !RootOf(args[1])) return Fail("usage: regget HKCU|HKLM KEY VALUE");
  zorn::sys::unique_hkey key;
  if (::RegOpenKeyExW(RootOf(args[1]), zorn::sys::WP(args[2]), 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS) {
    key.release();
    return Fail("no such key");
  }
  DWORD type = 0, size = 0;
  if (::RegQueryValueExW(key.get(), zorn::sys::WP(args[3]), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return Fail("no such value");
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  ::RegQueryValueExW(key.get(), zorn::sys::WP(args[3]), nullptr, &type,
                     reinterpret_cast<BYTE*>(data.data()), &size);
  data.resize(size / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  PrintLine(JsonObject().Add("type", static_cast<long long>(type)).Add("data", zorn::sys::U(data)).Text());
  return 0;
}

// regdel ROOT KEY [VALUE] [+ ROOT KEY [VALUE]]...: removes each value, or key with
// everything under it; one start of the driver for all that a test's clean-up removes.
int RegDel(const std::vector<std::u16string>& args) {
  constexpr char kUsage[] = "usage: regdel HKCU|HKLM KEY [VALUE] [+ HKCU|HKLM KEY [VALUE]]...";
  size_t first = 1;
  while (first <= args.size()) {
    size_t end = first;
    while (end < args.size() && args[end] != u"+") ++end;
    const size_t count = end - first;
    if ((count != 2 && count != 3) || !RootOf(args[first])) return Fail(kUsage);
    const HKEY root = RootOf(args[first]);
    const LSTATUS status =
        count == 3 ? ::RegDeleteKeyValueW(root, zorn::sys::WP(args[first + 1]),
                                          zorn::sys::WP(args[first + 2]))
                   : ::RegDeleteTreeW(root, zorn::sys::WP(args[first + 1]));
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return Fail("not removed");
    first = end + 1;
  }
  return 0;
}

// regaccess ROOT KEY [SDDL]: {"access": the key's access list in the system's text form
// (SDDL, e.g. "D:(A;;KA;;;WD)")}; with SDDL, the key's access list is replaced by that one
// first. Tests close a key to the installer with it, and put the old list back.
int RegAccess(const std::vector<std::u16string>& args) {
  if ((args.size() != 3 && args.size() != 4) || !RootOf(args[1]))
    return Fail("usage: regaccess HKCU|HKLM KEY [SDDL]");
  const bool change = args.size() == 4;
  zorn::sys::unique_hkey key;
  if (::RegOpenKeyExW(RootOf(args[1]), zorn::sys::WP(args[2]), 0,
                      READ_CONTROL | (change ? WRITE_DAC : 0), key.put()) != ERROR_SUCCESS) {
    key.release();
    return Fail("no such key");
  }
  if (change) {
    unique_local wanted;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            zorn::sys::WP(args[3]), SDDL_REVISION_1,
            reinterpret_cast<PSECURITY_DESCRIPTOR*>(wanted.put()), nullptr))
      return Fail("not an access list");
    if (::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, wanted.get()) != ERROR_SUCCESS)
      return Fail("the access list was not set");
  }
  DWORD size = 0;
  ::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
  std::string descriptor(size, '\0');
  unique_local text;
  if (::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size) !=
          ERROR_SUCCESS ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
          reinterpret_cast<LPWSTR*>(text.put()), nullptr))
    return Fail("the access list cannot be read");
  PrintLine(JsonObject()
                .Add("access", zorn::sys::U(static_cast<const wchar_t*>(text.get())))
                .Text());
  return 0;
}

}  // namespace

int RunRegistryCommand(const std::vector<std::u16string>& args) {
  if (args.empty()) return -1;
  if (args[0] == u"regget") return RegGet(args);
  if (args[0] == u"regdel") return RegDel(args);
  if (args[0] == u"regaccess") return RegAccess(args);
  return -1;
}
