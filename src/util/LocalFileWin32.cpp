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

std::intptr_t OpenForWriting(const std::u16string& path) {
  const HANDLE h = ::CreateFileW(sys::WP(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(u"Cannot create the file ", path, ::GetLastError());
  return reinterpret_cast<std::intptr_t>(h);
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
