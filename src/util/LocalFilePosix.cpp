// The local-file port on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Error.h"
#include "base/utf.h"
#include "fs/FsPort.h"
#include "util/LocalFile.h"

namespace zorn::localfile {
namespace {

// The error number comes in as an argument, so errno is read before the string building here can
// change it.
[[noreturn]] void Fail(const char16_t* what, const std::u16string& path, int error) {
  throw Error(std::u16string(what) + path + u" (" + Utf8ToUtf16(std::strerror(error)) + u")");
}

}  // namespace

bool FileExists(const std::u16string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as a file. A folder, a
  // dangling link or a path that cannot be examined gives false.
  return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveFile(const std::u16string& path) {
  if (const fs::Status removed = fs::RemoveFile(path); !removed)
    Fail(u"Cannot delete the file ", path, static_cast<int>(removed.error));
}

namespace detail {

bool IsSeparator(char16_t c) { return c == u'/'; }
const char16_t kSeparator = u'/';

// A new file is made new (O_EXCL after whatever had the name is gone): a file somebody
// planted under the name would keep its owner and its mode if it were only emptied.
std::intptr_t OpenForWriting(const std::u16string& path, int64_t keep) {
  if (keep == 0) RemoveFile(path);
  // Continuing leaves out O_CREAT, so a missing file is an error instead of a new file with
  // nothing in front of the offset.
  const int flags = O_WRONLY | O_CLOEXEC | (keep > 0 ? 0 : O_CREAT | O_EXCL);
  const int fd = ::open(Utf16ToUtf8(path).c_str(), flags, 0644);
  if (fd < 0) Fail(u"Cannot create the file ", path, errno);
  // The cut does not move the file offset, which is 0 after open, hence the seek. With 1000 bytes
  // and a keep of 600, the last 400 go and the next write lands at 600. A keep beyond the end
  // would lengthen the file with zeros.
  if (keep > 0 && (::ftruncate(fd, keep) != 0 || ::lseek(fd, keep, SEEK_SET) != keep)) {
    // close may overwrite errno, and Fail throws, so the error is saved and the bare descriptor
    // closed first.
    const int error = errno;
    ::close(fd);
    Fail(u"Cannot continue the file ", path, error);
  }
  return fd;
}

std::intptr_t OpenForReading(const std::u16string& path) {
  const int fd = ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(u"Cannot open the file ", path, errno);
  return fd;
}

size_t ReadSome(std::intptr_t handle, const std::u16string& path, char* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle), data, size);
    if (n >= 0) return static_cast<size_t>(n);
    // A signal that arrives before any byte was read is no failure, and the read is tried again. A
    // result of 0 means the end of the file.
    if (errno != EINTR) Fail(u"Cannot read the file ", path, errno);
  }
}

void WriteAll(std::intptr_t handle, const std::u16string& path, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(u"Cannot write the file ", path, errno);
    }
    // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
    // remaining 6.
    data += n;
    size -= static_cast<size_t>(n);
  }
}

bool CloseFile(std::intptr_t handle) { return ::close(static_cast<int>(handle)) == 0; }

// Needs the descriptor still open, so it has to come before CloseFile.
bool FlushToDisk(std::intptr_t handle) { return ::fsync(static_cast<int>(handle)) == 0; }

}  // namespace detail
}  // namespace zorn::localfile
