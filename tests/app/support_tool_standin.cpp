// Stands in for the remote-support tool in the tests: records that it was started by
// writing "started.txt" into its working folder, holding its own path.
#include <cstdio>

#include "base/utf.h"
#include "sys/win.h"

int wmain() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  FILE* out = ::_wfopen(L"started.txt", L"wb");
  if (!out) return 1;
  const std::string path = zorn::Utf16ToUtf8(zorn::sys::U(self));
  std::fwrite(path.data(), 1, path.size(), out);
  std::fclose(out);
  return 0;
}
