// Open files on the POSIX side of the file-system port, and what its file calls share
// (FsFilePosixShared.h). Flushing groups of files: FsFilePosixFlush.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/FsFile.h"
#include "fs/FsFilePosixShared.h"

namespace zorn::fs {
namespace posix {

// Carries out the open-file calls on POSIX descriptors and converts times and attributes to their
// Windows forms. File::Open maps the path and the options to open flags and hands the descriptor
// to a File, which the other methods use until Close gives it up. A failing call stores its reason
// in the thread's g_lastError, which LastError returns; success doesn't reset it, so it means
// something only right after a failure.
thread_local uint32_t g_lastError = 0;

bool Fail() {
  g_lastError = static_cast<uint32_t>(errno);
  return false;
}

std::optional<std::string> NativeOrFail(std::u16string_view path) {
  auto p = NativePath(path);
  if (!p) g_lastError = ENOENT;
  return p;
}

uint64_t ToFileTime(const timespec& ts) {
  return kUnixEpochAsFileTime + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

timespec FromFileTime(uint64_t ft) {
  timespec ts{};
  // The difference is signed because times before 1970 lie below the epoch value. Half a second
  // before it gives -5000000 units, so tv_sec 0 and tv_nsec -500000000, which the correction below
  // turns into -1 and 500000000.
  const int64_t units = static_cast<int64_t>(ft - kUnixEpochAsFileTime);
  ts.tv_sec = static_cast<time_t>(units / 10000000);
  ts.tv_nsec = static_cast<long>((units % 10000000) * 100);
  if (ts.tv_nsec < 0) ts.tv_nsec += 1000000000, ts.tv_sec -= 1;
  return ts;
}

uint32_t AttributesOf(const struct stat& st) {
  uint32_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : 0x20;  // folder, or archive
  // Looks at the owner's permission bit only, not at whether this process may write.
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  return a;
}

}  // namespace posix

using namespace posix;

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The file held so far is closed before its descriptor is overwritten, or it would leak.
    // Clearing o.h_ afterwards leaves one owner, so the descriptor isn't closed twice.
    Close();
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}

File File::Open(std::u16string_view path, Access access, Share, Disposition disp, OpenAs as) {
  File f;
  auto native = NativeOrFail(path);
  if (!native) return f;
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  if (disp == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  if (disp == Disposition::CreateNew) flags |= O_CREAT | O_EXCL;
  // Replaces the flags gathered so far: a folder is opened for reading whatever access and
  // disposition say.
  if (as == OpenAs::Folder) flags = O_RDONLY | O_DIRECTORY;
  const mode_t mode = as == OpenAs::Transfer ? 0644 : 0666;
  const int fd = ::open(native->c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) {
    Fail();
    return f;
  }
  struct stat st {};
  // Opening a folder for reading succeeds here; it is no file (writing opens fail anyway).
  if (as != OpenAs::Folder && access == Access::Read && fstat(fd, &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set by hand, because open succeeded and errno holds no reason for this refusal.
    g_lastError = EISDIR;
    return f;
  }
  f.h_ = fd;
  return f;
}

int64_t File::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(static_cast<int>(h_), p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      // A signal interrupted the call before any byte was moved, so it is simply repeated.
      if (errno == EINTR) continue;
      Fail();
      // Bytes read before the error are still reported, so a caller learns of a failure by a count
      // short of the request; -1 means that nothing was read.
      return done ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t File::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(static_cast<int>(h_), p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail();
      return done ? done : -1;
    }
    done += n;
  }
  return done;
}

int64_t File::Seek(int64_t offset, int origin) {
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(static_cast<int>(h_), static_cast<off_t>(offset), whence);
  if (r < 0) {
    Fail();
    return -1;
  }
  return r;
}

bool File::CutAt(int64_t size) {
  const int fd = static_cast<int>(h_);
  // ftruncate leaves the position where it was, possibly behind the new end, so it is moved
  // separately.
  if (::ftruncate(fd, size) != 0 || ::lseek(fd, size, SEEK_SET) != size) return Fail();
  return true;
}

bool File::Identity(FileIdentity& id) const {
  struct stat st {};
  if (fstat(static_cast<int>(h_), &st) != 0) return Fail();
  id.creationTime = 0;  // not kept by every POSIX file system
  id.lastWriteTime = ToFileTime(st.st_mtim);
  id.size = static_cast<uint64_t>(st.st_size);
  id.fileIndex = static_cast<uint64_t>(st.st_ino);
  id.attributes = AttributesOf(st);
  id.volumeSerial = static_cast<uint32_t>(st.st_dev);
  return true;
}

bool File::SetTimes(const uint64_t*, const uint64_t* access, const uint64_t* lastWrite) {
  timespec ts[2];
  // UTIME_OMIT tells futimens to leave that time unchanged.
  ts[0] = access ? FromFileTime(*access) : timespec{0, UTIME_OMIT};
  ts[1] = lastWrite ? FromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
  if (futimens(static_cast<int>(h_), ts) != 0) return Fail();
  return true;
}

// The data only, without a commit of the file system's journal: FlushFiles commits once
// for the group.
bool File::FlushData() {
  const int fd = static_cast<int>(h_);
#ifdef SYNC_FILE_RANGE_WRITE
  const unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                       SYNC_FILE_RANGE_WAIT_AFTER;
  // Offset 0 with length 0 covers the file to its end. The three errors tested next mean that the
  // call isn't available for this file, and fdatasync takes over; other errors are real failures.
  if (sync_file_range(fd, 0, 0, all) == 0) return true;
  if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE) return Fail();
#endif
  if (fdatasync(fd) != 0) return Fail();
  return true;
}

bool File::Flush() {
  if (fsync(static_cast<int>(h_)) != 0) return Fail();
  return true;
}

bool File::Close() {
  bool closed = true;
  if (h_ != kInvalid && ::close(static_cast<int>(h_)) != 0) closed = Fail();
  // Cleared even when close failed, so that the destructor doesn't close a descriptor number that
  // may already belong to another file.
  h_ = kInvalid;
  return closed;
}

uint32_t LastError() { return g_lastError; }

}  // namespace zorn::fs
