// Loads each DLL named on the command line by its bare name, with Windows' default search
// order (the program's own folder first): what an unprotected program does. Shows that the
// planted DLLs beside it are found. It imports the KnownDLLs that the installer imports, so
// that, run without names, it leaves the markers of what those bring along at start-up.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

// Referenced, never called: they put their DLLs into the import table.
extern "C" {
void* volatile kImported[] = {reinterpret_cast<void*>(&RegCloseKey),
                              reinterpret_cast<void*>(&GetStockObject),
                              reinterpret_cast<void*>(&ShellExecuteW),
                              reinterpret_cast<void*>(&GetSystemMetrics),
                              reinterpret_cast<void*>(&WSAGetLastError)};
}

int wmain(int argc, wchar_t** argv) {
  // A first line before anything else: a run that wrote nothing never started (the test
  // harness starts it once more then).
  static const char kStarted[] = "load_by_name: loading\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kStarted, sizeof kStarted - 1, &written, nullptr);
  int missing = 0;
  for (int i = 1; i < argc; ++i) {
    if (!LoadLibraryW(argv[i])) ++missing;
  }
  return missing;
}
