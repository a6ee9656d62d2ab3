// Replacing files on the POSIX side of the extractor's port: flushes, renames and the
// removal of the extractor's own files. A file has no sharing modes here, so a file in use
// never stands in the way of its replacement.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "base/utf.h"
#include "zip/ZXPort.h"
#include "zip/ZXPortPosixShared.h"

namespace zorn::zip::port {

using namespace posix;

bool IsDiskFull(uint32_t error) { return error == ENOSPC || error == EDQUOT; }

// POSIX files have no sharing modes: an open file can always be replaced by a new one.
bool InUse(std::u16string_view, uint32_t&) { return false; }

bool FlushFiles(File* const* files, size_t count) {
  if (count == 0) return true;
  // One flush of the volume writes what many flushes of single files would, in one
  // journal commit; the files of one extraction lie on few volumes.
  if (count > 2) {
    std::map<dev_t, int> volumes;
    for (size_t k = 0; k < count; ++k) {
      struct stat st {};
      const int fd = static_cast<int>(files[k]->Handle());
      if (fstat(fd, &st) != 0) return Fail();
      volumes.try_emplace(st.st_dev, fd);
    }
    if (volumes.size() * 2 < count) {
      for (const auto& [dev, fd] : volumes) {
        if (syncfs(fd) != 0) return Fail();
      }
      return true;
    }
  }
  for (size_t k = 0; k < count; ++k) {
    if (fdatasync(static_cast<int>(files[k]->Handle())) != 0) return Fail();
  }
  return true;
}

void FlushFolders(const std::u16string* folders, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    auto native = NativePath(folders[k]);
    if (!native) continue;
    const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    fsync(fd);
    ::close(fd);
  }
}

bool RenameFile(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error) {
  auto src = NativeOrFail(from);
  auto dst = NativeOrFail(to);
  const bool ok = src && dst &&
                  (replace ? ::rename(src->c_str(), dst->c_str()) == 0
                           : ::renameat2(AT_FDCWD, src->c_str(), AT_FDCWD, dst->c_str(),
                                         RENAME_NOREPLACE) == 0);
  if (!ok && src && dst) Fail();
  error = ok ? 0 : g_lastError;
  return ok;
}

bool RemoveFile(std::u16string_view path, uint32_t& error) {
  auto native = NativeOrFail(path);
  const bool ok = native && unlink(native->c_str()) == 0;
  if (!ok && native) Fail();
  error = ok ? 0 : g_lastError;
  return ok;
}

bool DeleteAtRestart(std::u16string_view) { return false; }
bool ReplaceAtRestart(std::u16string_view, std::u16string_view) { return false; }

bool IsSharingError(uint32_t error) { return error == ETXTBSY || error == EBUSY; }

std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix) {
  std::vector<std::u16string> names;
  auto native = NativeOrFail(folder);
  if (!native) return names;
  DIR* d = opendir(native->c_str());
  if (!d) return names;
  const std::string start = Utf16ToUtf8(prefix);
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.starts_with(start) && e->d_type != DT_DIR) names.push_back(Utf8ToUtf16(name));
  }
  closedir(d);
  return names;
}

bool IsLink(std::u16string_view path) {
  auto native = NativePath(path);
  if (!native) return false;
  while (native->size() > 1 && native->back() == '/') native->pop_back();
  struct stat st {};
  return lstat(native->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace zorn::zip::port
