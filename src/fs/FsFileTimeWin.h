// FILETIME as the 64-bit file times the ports hand around (fs/FsFile.h), for the Win32 sides.
#pragma once

#include "sys/win.h"

namespace zorn::fs {

inline uint64_t ToU64(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

inline FILETIME ToFileTime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

}  // namespace zorn::fs
