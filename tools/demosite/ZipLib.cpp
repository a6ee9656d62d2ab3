// The demo stand-in for the library the installation run fetches into the program folder:
// a DLL that only tells its version.
#include "sys/win.h"

extern "C" __declspec(dllexport) int ZipLibVersion() { return 190; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
