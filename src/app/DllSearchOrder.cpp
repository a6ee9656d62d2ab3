// The process's DLL search order: the system folder only.
#include "app/DllSearchOrder.h"

#include "sys/win.h"

bool RestrictDllSearchToSystemFolder() {
  // Taken by name: a Windows 7 without the update has no such function, and a static
  // import of it would keep the program from starting there.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  ::SetDllDirectoryW(L"");  // the current folder leaves the search order
  return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
