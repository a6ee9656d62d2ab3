// The local-file port on Windows: CreateFileW and friends.
#include <algorithm>

#include "base/Error.h"
#include "fs/FsPort.h"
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
  // A path whose attributes cannot be read gives false, just as a folder does.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveFile(const std::u16string& path) {
  if (const fs::Status removed = fs::RemoveFile(path); !removed)
    Fail(u"Cannot delete the file ", path, removed.error);
}

namespace detail {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
const char16_t kSeparator = u'\\';

// A new file is made new (CREATE_NEW after whatever had the name is gone): a file somebody
// planted under the name would keep its owner and its access list if it were only emptied.
std::intptr_t OpenForWriting(const std::u16string& path, int64_t keep) {
  if (keep == 0) RemoveFile(path);
  // Until the handle is released below, its owner object closes it if Fail throws. Others may open
  // the file for reading meanwhile, but not for writing.
  sys::unique_file file(::CreateFileW(sys::WP(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      keep > 0 ? OPEN_EXISTING : CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) Fail(u"Cannot create the file ", path, ::GetLastError());
  if (keep > 0) {
    LARGE_INTEGER at;
    at.QuadPart = keep;
    // SetEndOfFile cuts at the current file pointer, so the pointer must be moved first. It then
    // stays at keep, where the next write continues.
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get()))
      Fail(u"Cannot continue the file ", path, ::GetLastError());
  }
  // From here on the caller owns the handle and has to end it with CloseFile.
  return reinterpret_cast<std::intptr_t>(file.release());
}

std::intptr_t OpenForReading(const std::u16string& path) {
  // Sharing only reads makes this fail while another handle has the file open for writing, so a
  // handle from OpenForWriting must be closed before the same file is read.
  const HANDLE h = ::CreateFileW(sys::WP(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
  if (h == INVALID_HANDLE_VALUE) Fail(u"Cannot open the file ", path, ::GetLastError());
  return reinterpret_cast<std::intptr_t>(h);
}

size_t ReadSome(std::intptr_t handle, const std::u16string& path, char* data, size_t size) {
  DWORD read = 0;
  // ReadFile takes a 32-bit count. Without the cap, a size of exactly 4 GiB would become 0 in the
  // cast and the result would look like the end of the file.
  const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle), data, piece, &read, nullptr))
    Fail(u"Cannot read the file ", path, ::GetLastError());
  // Success with 0 bytes is the end of the file; fewer bytes than asked for is no error.
  return read;
}

void WriteAll(std::intptr_t handle, const std::u16string& path, const char* data, size_t size) {
  while (size > 0) {
    // The same cap for writing: 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call takes its
    // whole piece.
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

// FlushFileBuffers needs a handle with write access, so this suits one from OpenForWriting, and
// only before CloseFile.
bool FlushToDisk(std::intptr_t handle) {
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

}  // namespace detail
}  // namespace zorn::localfile
