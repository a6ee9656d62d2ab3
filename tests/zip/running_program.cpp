// An installed program that keeps running while an update unpacks over it: it writes
// "running.txt" into its working folder once it has started and then waits to be ended.
#include "sys/win.h"

int wmain() {
  const zorn::sys::unique_file marker(::CreateFileW(L"running.txt", GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ::Sleep(120000);
  return 0;
}
