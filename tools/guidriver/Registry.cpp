// Registry queries for tests and the demo, answered without the installer's window.
#include "Registry.h"

#include "Json.h"
#include "sys/win.h"

namespace {

int Fail(const char* message) { return PrintError(message); }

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

// regdel ROOT KEY [VALUE]: removes a value, or a key with everything under it.
int RegDel(const std::vector<std::u16string>& args) {
  if ((args.size() != 3 && args.size() != 4) || !RootOf(args[1]))
    return Fail("usage: regdel HKCU|HKLM KEY [VALUE]");
  LSTATUS status;
  if (args.size() == 4) {
    status = ::RegDeleteKeyValueW(RootOf(args[1]), zorn::sys::WP(args[2]), zorn::sys::WP(args[3]));
  } else {
    status = ::RegDeleteTreeW(RootOf(args[1]), zorn::sys::WP(args[2]));
  }
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : Fail("not removed");
}

}  // namespace

int RunRegistryCommand(const std::vector<std::u16string>& args) {
  if (args.empty()) return -1;
  if (args[0] == u"regget") return RegGet(args);
  if (args[0] == u"regdel") return RegDel(args);
  return -1;
}
