// A demo ActiveX control: a library with the self-registration entry points of a real
// control. Registering writes its own path under its class id in the current user's class
// registry (HKCU\Software\Classes\CLSID\{...}\InprocServer32) and appends the path to the
// record "Registered" (paths separated by "|") under HKCU\Software\Tamsel\DemoControl, so
// that tests can see which controls were registered, and in which order.
//
// Built in several forms (see CMakeLists.txt): the control; DEMO_REGISTER_FAILS, whose
// DllRegisterServer returns a failure code and writes nothing; DEMO_NO_REGISTER_EXPORT, a
// library without DllRegisterServer; DEMO_IMPORTS_RUNTIME, a control that imports the demo
// library ZornRuntime.dll (the suite's controls import its shared libraries from the modules
// folder); and DEMO_RECORD_LOAD, which also records in "Loaded" that it was loaded at all (a
// control planted where the installer must not run it).
#include "sys/win.h"

#include <olectl.h>

namespace {

constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{6D2A4B1E-7C39-4F0B-9E21-5A3C8D7E4F10}";
constexpr wchar_t kServerKey[] =
    L"Software\\Classes\\CLSID\\{6D2A4B1E-7C39-4F0B-9E21-5A3C8D7E4F10}\\InprocServer32";
constexpr wchar_t kRecordKey[] = L"Software\\Tamsel\\DemoControl";
constexpr wchar_t kRecordValue[] = L"Registered";

HMODULE g_self = nullptr;

#ifdef DEMO_IMPORTS_RUNTIME
extern "C" __declspec(dllimport) int ZornRuntimeVersion();
#endif

std::wstring OwnPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(g_self, path, MAX_PATH);
  return std::wstring(path, n);
}

zorn::sys::unique_hkey CreateKey(const wchar_t* subkey) {
  zorn::sys::unique_hkey key;
  ::RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                    key.put(), nullptr);
  return key;
}

LSTATUS WriteText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
  wchar_t text[8192] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return text;
}

// Appends the path to a record under kRecordKey (paths separated by "|").
[[maybe_unused]] bool AppendToRecord(const wchar_t* name, const std::wstring& path) {
  auto record = CreateKey(kRecordKey);
  if (!record) return false;
  std::wstring list = ReadText(record.get(), name);
  list += (list.empty() ? L"" : L"|") + path;
  return WriteText(record.get(), name, list) == ERROR_SUCCESS;
}

[[maybe_unused]] HRESULT RegisterSelf() {
#ifdef DEMO_IMPORTS_RUNTIME
  if (ZornRuntimeVersion() != 1) return SELFREG_E_CLASS;
#endif
  const std::wstring path = OwnPath();
  auto server = CreateKey(kServerKey);
  if (!server) return SELFREG_E_CLASS;
  if (WriteText(server.get(), nullptr, path) != ERROR_SUCCESS ||
      WriteText(server.get(), L"ThreadingModel", L"Apartment") != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  return AppendToRecord(kRecordValue, path) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
#ifdef DEMO_RECORD_LOAD
    AppendToRecord(L"Loaded", OwnPath());
#endif
  }
  return TRUE;
}

#ifndef DEMO_NO_REGISTER_EXPORT
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
#ifdef DEMO_REGISTER_FAILS
  return SELFREG_E_CLASS;
#else
  return RegisterSelf();
#endif
}
#endif

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
