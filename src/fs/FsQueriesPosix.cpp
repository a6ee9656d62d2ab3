// File and folder queries on the POSIX side of the file-system port: what stat tells as
// Windows attributes, the last-write time of a name, MS-DOS times.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "fs/FsFile.h"
#include "fs/FsFilePosixShared.h"

namespace zorn::fs {

using namespace posix;

// Answers questions about a path by converting it to native form and calling stat, so symbolic
// links are followed and a dangling one counts as a failure. Whatever is not a directory, a device
// or pipe included, passes as a file. SetAttributes alone changes anything on disk;
// DosDateTimeToUtc takes no path.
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
  // Read-only takes the write bit from owner, group and others, but clearing it gives back only
  // the owner's: 0664 becomes 0444, then 0644.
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

bool DosDateTimeToUtc(uint32_t dos, uint64_t& fileTime) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  // Stored in two-second steps, so 29 means 58; 30 and 31 give 60 and 62, which the check below
  // refuses.
  tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  tm.tm_isdst = -1;
  // Checked before mktime, which would otherwise carry an out-of-range field into the next one.
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return false;
  }
  const time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  // From seconds to 100-nanosecond units, counted from the FILETIME epoch.
  fileTime = kUnixEpochAsFileTime + static_cast<uint64_t>(t) * 10000000ULL;
  return true;
}

}  // namespace zorn::fs
