// The local-file port on Windows: CreateFileW and friends.
#include <algorithm>

#include "base/Error.h"
#include "sys/win.h"
#include "util/LocalFile.h"

namespace zorn::localfile {
namespace {

[[noreturn]] void Fail(const char16_t* what, const std::u16string& path, DWORD error) {
  throw Error(std::u16string(what) + path + u" (" + sys::U(sys::SystemMessage(error)) + u")");
}

DWORD Attributes(const std::u16string& path) { return ::GetFileAttributesW(sys::WP(path)); }

}  // namespace

std::optional<int64_t> FileSize(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(sys::WP(path), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void MoveFileOver(const std::u16string& from, const std::u16string& to) {
  if (!::MoveFileExW(sys::WP(from), sys::WP(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail(u"Cannot replace the file ", to, ::GetLastError());
}

bool FileExists(const std::u16string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveFile(const std::u16string& path) {
  if (::DeleteFileW(sys::WP(path))) return;
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    Fail(u"Cannot delete the file ", path, error);
}

void CreateFolders(const std::u16string& folder) {
  if (folder.empty()) return;
  const DWORD a = Attributes(folder);
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return;
  const std::u16string parent = FolderOf(folder);
  if (!parent.empty() && parent != folder) CreateFolders(parent);
  if (!::CreateDirectoryW(sys::WP(folder), nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) Fail(u"Cannot create the folder ", folder, error);
  }
}

namespace detail {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
const char16_t kSeparator = u'\\';

std::intptr_t OpenForWriting(const std::u16string& path, int64_t keep) {
  sys::unique_file file(::CreateFileW(sys::WP(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      keep > 0 ? OPEN_ALWAYS : CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) Fail(u"Cannot create the file ", path, ::GetLastError());
  if (keep > 0) {
    LARGE_INTEGER at;
    at.QuadPart = keep;
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()))
      Fail(u"Cannot continue the file ", path, ::GetLastError());
  }
  return reinterpret_cast<std::intptr_t>(file.release());
}

std::intptr_t OpenForReading(const std::u16string& path) {
  const HANDLE h = ::CreateFileW(sys::WP(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(u"Cannot open the file ", path, ::GetLastError());
  return reinterpret_cast<std::intptr_t>(h);
}

size_t ReadSome(std::intptr_t handle, const std::u16string& path, char* data, size_t size) {
  DWORD read = 0;
  const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle), data, piece, &read, nullptr))
    Fail(u"Cannot read the file ", path, ::GetLastError());
  return read;
}

void WriteAll(std::intptr_t handle, const std::u16string& path, const char* data, size_t size) {
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle), data, piece, &written, nullptr))
      Fail(u"Cannot write the file ", path, ::GetLastError());
    data += written;
    size -= written;
  }
}

bool CloseFile(std::intptr_t handle) {
  return ::CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
}

}  // namespace detail
}  // namespace zorn::localfile
