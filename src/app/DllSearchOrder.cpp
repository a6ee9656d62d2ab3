// The process's DLL search order: the system folder only.
#include "app/DllSearchOrder.h"

#include <vector>

#include "sys/win.h"

namespace {

// A DLL of the system folder, by its full path, loaded for the life of the process.
void KeepSystemDllLoaded(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  static std::vector<zorn::sys::unique_hmodule> kept;
  kept.emplace_back(::LoadLibraryExW((std::wstring(folder, n) + L"\\" + name).c_str(), nullptr, 0));
}

}  // namespace

bool RestrictDllSearchToSystemFolder() {
  // Taken by name: a Windows 7 without the update has no such function, and a static
  // import of it would keep the program from starting there.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  ::SetDllDirectoryW(L"");  // the current folder leaves the search order
  const bool restricted = setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Common Controls 6 loads the theme library by its bare name when it starts, and Wine's
  // loader resolves that load in the default order (the program's folder first) whatever
  // the process has set; loaded from the system folder beforehand, the name finds this one.
  KeepSystemDllLoaded(L"uxtheme.dll");
  return restricted;
}
