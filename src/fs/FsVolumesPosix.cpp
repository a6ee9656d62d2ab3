// Volumes, drives and full paths on the POSIX side of the file-system port: "/" is drive Z:
// (as under Wine); other drives and UNC names do not exist.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf.h"
#include "fs/FsFile.h"
#include "fs/FsFilePosixShared.h"

namespace zorn::fs {

using namespace posix;

// Maps the whole POSIX tree onto one drive letter, Z. VolumeOf asks the system about the nearest
// folder that exists, while the path functions work on UTF-16 text, with CurrentFolder as the base
// for DriveFolder and for relative names in FullPathName. FullPathName resolves dots by text
// alone, so symbolic links are not followed.
bool VolumeOf(std::u16string_view folder, VolumeSpace& volume) {
  auto native = NativeOrFail(folder);
  if (!native) return false;
  std::string p = *native;
  struct statvfs vfs {};
  // Climbs while the path is missing: with only /a present, /a/b/c is tried, then /a/b, then /a.
  // Other errors end the search.
  while (statvfs(p.c_str(), &vfs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail();
    while (!p.empty() && p.back() == '/') p.pop_back();
    const size_t cut = p.rfind('/');
    if (cut == std::string::npos) return Fail();
    // Keeps the slash when the parent is the root, so "/a" becomes "/" and not an empty path.
    p.erase(cut == 0 ? 1 : cut);
  }
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return Fail();
  volume.id = Utf8ToUtf16(std::to_string(static_cast<uint64_t>(st.st_dev)));
  // f_bavail counts blocks of f_frsize bytes; widening first keeps the product in 64 bits.
  volume.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  volume.clusterSize = vfs.f_frsize ? vfs.f_frsize : 1;
  return true;
}

std::u16string CurrentFolder() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return u"Z:\\";
  std::u16string out = u"Z:" + Utf8ToUtf16(cwd);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  // The root already ends with a backslash as "Z:\", while "/home/u" needs one added.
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
  // Each turn starts with i on a backslash and takes the part up to the next one. "Z:\a\..\b\"
  // goes through "Z:\a", "Z:" and "Z:\b"; the empty last part then restores the closing backslash,
  // while empty parts in the middle are dropped.
  while (i < path.size()) {
    size_t j = path.find(u'\\', i + 1);
    if (j == std::u16string::npos) j = path.size();
    std::u16string part = path.substr(i + 1, j - i - 1);
    if (part == u"..") {
      const size_t cut = out.rfind(u'\\');
      // At the drive's root there is no backslash left in out, so a further ".." changes nothing.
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

}  // namespace zorn::fs
