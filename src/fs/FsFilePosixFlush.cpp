// Flushing written files on the POSIX side of the file-system port: one commit of the
// volume's journal for many files, and the folders that received new names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "fs/FsFile.h"
#include "fs/FsFilePosixShared.h"

namespace zorn::fs {

using namespace posix;

bool IsDiskFull(uint32_t error) { return error == ENOSPC || error == EDQUOT; }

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
  std::vector<int> opened;
  for (size_t k = 0; k < count; ++k) {
    auto native = NativePath(folders[k]);
    if (!native) continue;
    const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) opened.push_back(fd);
  }
  // Many folders of few volumes: one flush of each volume, as for files.
  std::map<dev_t, int> volumes;
  for (const int fd : opened) {
    struct stat st {};
    if (fstat(fd, &st) == 0) volumes.try_emplace(st.st_dev, fd);
  }
  const bool byVolume = opened.size() > 2 && volumes.size() * 2 < opened.size();
  if (byVolume) {
    for (const auto& [dev, fd] : volumes) syncfs(fd);
  } else {
    for (const int fd : opened) fsync(fd);
  }
  for (const int fd : opened) ::close(fd);
}

}  // namespace zorn::fs
