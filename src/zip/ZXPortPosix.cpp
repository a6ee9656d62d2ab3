// The POSIX side of the extractor's system port. "/" is drive Z: (as under Wine); other
// drives and UNC names do not exist. There is no shell, no recycle bin and no window, so
// boxes go to standard error. Flushing files: ZXPortPosixFlush.cpp; code pages:
// ZXPortPosixText.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/utf.h"
#include "zip/ZXPort.h"
#include "zip/ZXPortPosixShared.h"

namespace zorn::zip::port {
namespace posix {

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

}  // namespace posix

using namespace posix;

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

uint64_t ToFileTime(const timespec& ts) {
  return kUnixEpochAsFileTime + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

timespec FromFileTime(uint64_t ft) {
  timespec ts{};
  const int64_t units = static_cast<int64_t>(ft - kUnixEpochAsFileTime);
  ts.tv_sec = static_cast<time_t>(units / 10000000);
  ts.tv_nsec = static_cast<long>((units % 10000000) * 100);
  if (ts.tv_nsec < 0) ts.tv_nsec += 1000000000, ts.tv_sec -= 1;
  return ts;
}

uint32_t AttributesOf(const struct stat& st) {
  uint32_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : 0x20;  // folder, or archive
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  return a;
}

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}

File File::Open(std::u16string_view path, Access access, Share, Disposition disp, bool folder) {
  File f;
  auto native = NativeOrFail(path);
  if (!native) return f;
  int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  if (disp == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  if (disp == Disposition::CreateNew) flags |= O_CREAT | O_EXCL;
  if (folder) flags = O_RDONLY | O_DIRECTORY;
  const int fd = ::open(native->c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail();
    return f;
  }
  struct stat st {};
  // Opening a folder for reading succeeds here; it is no file (writing opens fail anyway).
  if (!folder && access == Access::Read && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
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
      if (errno == EINTR) continue;
      Fail();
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
  if (sync_file_range(fd, 0, 0, all) == 0) return true;
  if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE) return Fail();
#endif
  if (fdatasync(fd) != 0) return Fail();
  return true;
}

void File::Close() {
  if (h_ != kInvalid) ::close(static_cast<int>(h_));
  h_ = kInvalid;
}

uint32_t LastError() { return g_lastError; }

bool FileExists(std::u16string_view path) {
  auto native = NativeOrFail(path);
  struct stat st {};
  if (!native || stat(native->c_str(), &st) != 0) return native ? Fail() : false;
  return !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::u16string_view path) {
  auto native = NativeOrFail(path);
  struct stat st {};
  if (!native || stat(native->c_str(), &st) != 0) return native ? Fail() : false;
  return S_ISDIR(st.st_mode);
}

int64_t GetAttributes(std::u16string_view path) {
  auto native = NativeOrFail(path);
  struct stat st {};
  if (!native) return -1;
  if (stat(native->c_str(), &st) != 0) return Fail(), -1;
  return AttributesOf(st);
}

bool SetAttributes(std::u16string_view path, uint32_t attributes) {
  auto native = NativeOrFail(path);
  struct stat st {};
  if (!native) return false;
  if (stat(native->c_str(), &st) != 0) return Fail();
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && chmod(native->c_str(), mode) != 0) return Fail();
  return true;
}

bool FindFirst(std::u16string_view path, uint64_t& lastWriteUtc) {
  auto native = NativeOrFail(path);
  struct stat st {};
  if (!native) return false;
  if (stat(native->c_str(), &st) != 0) return Fail();
  lastWriteUtc = ToFileTime(st.st_mtim);
  return true;
}

bool VolumeOf(std::u16string_view folder, VolumeSpace& volume) {
  auto native = NativeOrFail(folder);
  if (!native) return false;
  std::string p = *native;
  struct statvfs vfs {};
  while (statvfs(p.c_str(), &vfs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail();
    while (!p.empty() && p.back() == '/') p.pop_back();
    const size_t cut = p.rfind('/');
    if (cut == std::string::npos) return Fail();
    p.erase(cut == 0 ? 1 : cut);
  }
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return Fail();
  volume.id = Utf8ToUtf16(std::to_string(static_cast<uint64_t>(st.st_dev)));
  volume.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  volume.clusterSize = vfs.f_frsize ? vfs.f_frsize : 1;
  return true;
}

int ShellDeleteFile(std::u16string_view path, bool, intptr_t) {
  // No recycle bin here: a replaced file is always deleted for good.
  if (!FileExists(path)) return -1;
  auto native = NativePath(path);
  if (unlink(native->c_str()) != 0) {
    Fail();
    return errno ? errno : 1;
  }
  return 0;
}

void ShellNotify(ShellEvent, std::u16string_view) {}

std::u16string CurrentFolder() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return u"Z:\\";
  std::u16string out = u"Z:" + Utf8ToUtf16(cwd);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  if (out.back() != u'\\') out.push_back(u'\\');
  return out;
}

std::u16string DriveFolder(char16_t letter) {
  return (letter == u'Z' || letter == u'z') ? CurrentFolder() : std::u16string();
}

std::u16string FullPathName(std::u16string_view name) {
  std::u16string path(name);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  if (path.size() >= 2 && path[1] == u':') {
    if (path.size() == 2 || path[2] != u'\\') path = DriveFolder(path[0]) + path.substr(2);
  } else if (!path.empty() && path[0] == u'\\') {
    path = u"Z:" + path;
  } else {
    path = CurrentFolder() + path;
  }
  // Resolve "." and ".." the way the system's full-path call does.
  std::u16string out = path.substr(0, 2);
  size_t i = 2;
  while (i < path.size()) {
    size_t j = path.find(u'\\', i + 1);
    if (j == std::u16string::npos) j = path.size();
    std::u16string part = path.substr(i + 1, j - i - 1);
    if (part == u"..") {
      const size_t cut = out.rfind(u'\\');
      if (cut != std::u16string::npos && cut >= 2) out.resize(cut);
    } else if (part != u"." && !(part.empty() && j < path.size())) {
      out += u'\\' + part;
    }
    i = j;
  }
  if (out.size() == 2) out += u'\\';
  return out;
}

std::u16string ExpandUNC(std::u16string_view) { return {}; }
DriveKind ClassifyDrive(std::u16string_view) { return DriveKind::Fixed; }
bool MediumPresent(std::u16string_view) { return true; }

bool DosDateTimeToUtc(uint32_t dos, uint64_t& fileTime) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return false;
  }
  const time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  fileTime = kUnixEpochAsFileTime + static_cast<uint64_t>(t) * 10000000ULL;
  return true;
}

std::u16string FileTimeText(uint64_t fileTime) {
  const time_t t = FromFileTime(fileTime).tv_sec;
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return Utf8ToUtf16(text);
}

int ShowMessageBox(intptr_t, const std::u16string& title, const std::u16string& text,
                   TMsgDlgButtons buttons, TZXDialogKind, const ButtonCaptions&) {
  std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(title).c_str(), Utf16ToUtf8(text).c_str());
  return UnseenBoxAnswer(buttons);
}

int ShowPasswordBox(intptr_t, const std::u16string& title, const std::u16string& prompt,
                    TMsgDlgButtons, const ButtonCaptions&, std::u16string& text) {
  std::fprintf(stderr, "[%s] %s (no console password entry)\n", Utf16ToUtf8(title).c_str(),
               Utf16ToUtf8(prompt).c_str());
  text.clear();
  return mrCancel;
}

std::u16string ApplicationTitle() { return Utf8ToUtf16(program_invocation_short_name); }
intptr_t MainWindow() { return 0; }
intptr_t ShowWaitCursor() { return 0; }
void RestoreCursor(intptr_t) {}

}  // namespace zorn::zip::port
