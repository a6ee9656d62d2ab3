// File and folder queries on the Win32 side of the file-system port: attributes, the
// last-write time of a name, MS-DOS times.
#include "sys/win.h"  // first: it brings in <windows.h>

#include "fs/FsFile.h"
#include "fs/FsFileTimeWin.h"

namespace zorn::fs {

bool FileExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(sys::W(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(sys::W(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t GetAttributes(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(sys::W(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? -1 : int64_t{a};
}

bool SetAttributes(std::u16string_view path, uint32_t attributes) {
  return ::SetFileAttributesW(sys::W(path).c_str(), attributes) != 0;
}

// For a name without wildcards (cleaned names cannot hold any) a directory search finds
// what the attribute query finds; the query is one look-up, where Wine's directory search
// reads the whole folder for every file.
bool FindFirst(std::u16string_view path, uint64_t& lastWriteUtc) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(sys::W(path).c_str(), GetFileExInfoStandard, &data)) return false;
  lastWriteUtc = ToU64(data.ftLastWriteTime);
  return true;
}

bool DosDateTimeToUtc(uint32_t dos, uint64_t& fileTime) {
  FILETIME local, utc;
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos), &local) ||
      !::LocalFileTimeToFileTime(&local, &utc)) {
    return false;
  }
  fileTime = ToU64(utc);
  return true;
}

}  // namespace zorn::fs
