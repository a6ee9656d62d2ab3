// hold_open FILE: opens FILE as a running program holds its files (reading, sharing the
// reading but neither writing nor deletion), writes "holding" on standard output, and keeps
// the file open until its standard input ends. Exit code 1 with the system's error code
// when the file cannot be opened.
#include <cstdio>

#include "sys/win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_open FILE\n", stderr);
    return 2;
  }
  const zorn::sys::unique_file file(::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    std::printf("cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  std::puts("holding");
  std::fflush(stdout);
  char ignored = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &got, nullptr) && got > 0) {
  }
  return 0;
}
