// A demo shared library of the suite, as the system archive brings it to the top of the
// modules folder: the demo controls built with DEMO_IMPORTS_RUNTIME import it, so that they
// load only where the modules folder is searched for the libraries a control imports.
// Built with DEMO_RUNTIME_IMPOSTOR it is an impostor under the same name and with the same
// export, as a user could leave it where a control would load it: loading it at all leaves a
// marker file beside it, "<its file name>.loaded".
#ifdef DEMO_RUNTIME_IMPOSTOR
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      lstrcatW(path, L".loaded");
      HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
#endif

extern "C" __declspec(dllexport) int ZornRuntimeVersion() { return 1; }
