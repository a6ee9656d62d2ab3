// The POSIX side of the file-system port. "/" is drive Z: (as under Wine); other drives and
// UNC names do not exist. Folders are walked with openat from a held parent, so a name is
// never looked up through a link the walk did not check. A file has no sharing modes here:
// a file in use never stands in the way of its replacement, and nothing waits for a restart.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Error.h"
#include "base/utf.h"
#include "fs/FsNativePath.h"
#include "fs/FsPort.h"
#include "fs/FsSystem.h"

namespace zorn::fs {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A descriptor owned for one scope.
class UniqueFd {
 public:
  // Owns the descriptor it is given; -1 stands for none, so a failed open can be wrapped directly
  // and tested with get().
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  // Closes what it held before taking over the other's descriptor. Walk relies on this when it
  // tries an open again into the same variable.
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.release();
    }
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it from then on; the destructor then finds
  // -1 and does nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// O_DIRECTORY makes the open fail on anything but a folder, and O_CLOEXEC keeps held folders from
// leaking into programs this process starts.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::optional<std::string> NativePath(std::u16string_view path) {
  if (path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
  std::string prefix;
  if (path.size() >= 2 && path[1] == u':') {
    if (path[0] != u'Z' && path[0] != u'z') return std::nullopt;
    path.remove_prefix(2);
    // "Z:a" has no separator after the drive, so it counts from the current folder: with /home as
    // that folder, "Z:a\b" becomes "/home/a/b".
    if (path.empty() || !IsSeparator(path[0])) {
      char cwd[4096];
      if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
      prefix = cwd;
      if (prefix.back() != '/') prefix.push_back('/');
    }
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return std::nullopt;  // UNC
  }
  std::string out = prefix + Utf16ToUtf8(path);
  // Replacing single bytes after the conversion is sound, because in UTF-8 every byte of a
  // multi-byte character is 0x80 or above and so cannot be a backslash.
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // An empty path means the current folder; the system calls would refuse an empty string with
  // ENOENT.
  if (out.empty()) out = prefix.empty() ? "." : prefix;
  return out;
}

std::u16string SystemMessage(uint32_t error) {
  return Utf8ToUtf16(std::strerror(static_cast<int>(error)));
}

// The effective user counts, since the system checks file access by it. The empty function leaves
// the question of a link's maker to the link's owner.
LinkTrust LinkTrust::OfThisProcess() { return {geteuid() == 0, {}}; }

void FolderWalk::Close(intptr_t handle) { ::close(static_cast<int>(handle)); }

Status FolderWalk::Walk(const std::u16string& root, const std::vector<std::u16string>& parts,
                        size_t below, bool make,
                        const std::function<void(const std::u16string&)>& made) {
  // The paths reported keep the caller's style: root "/" gives "/a/b", root "Z:\" gives "Z:\a\b".
  const char16_t separator = root == u"/" ? u'/' : u'\\';
  std::u16string path = root;
  // Folders already held are not opened again; only their names are put back into the path used
  // for reports.
  for (size_t k = 0; k < chain_.size(); ++k) path += parts[k] + separator;
  for (size_t k = chain_.size(); k < parts.size(); ++k) {
    UniqueFd rootFd;
    if (k == 0) {
      // Only the first component needs the root opened. A relative path has an empty root and
      // starts at "."; a root with no native form, such as "C:\", fails as ENOENT.
      const auto native = root.empty() ? std::optional<std::string>(".") : NativePath(root);
      if (!native) return {Status::Kind::Failed, ENOENT, root};
      rootFd = UniqueFd(::open(native->c_str(), kFolderFlags));
      if (rootFd.get() < 0) return {Status::Kind::Failed, static_cast<uint32_t>(errno), root};
    }
    // Each name is looked up in the descriptor of its parent, so renaming a folder further up
    // cannot redirect the walk.
    const int parent = k == 0 ? rootFd.get() : static_cast<int>(chain_[k - 1].handle);
    const std::string name = Utf16ToUtf8(parts[k]);
    path += parts[k];
    // O_NOFOLLOW makes the open fail on a link instead of going through it, so that the link can
    // be judged first.
    UniqueFd fd(::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW));
    bool created = false;
    if (fd.get() < 0 && errno == ENOENT) {
      if (!make) return {Status::Kind::Missing, 0, path};
      // The process's umask narrows these rights. EEXIST means another process made the name in
      // the meantime: it is opened like any existing folder and not reported as made.
      if (::mkdirat(parent, name.c_str(), 0777) == 0) {
        created = true;
      } else if (errno != EEXIST) {
        return {Status::Kind::Failed, static_cast<uint32_t>(errno), path};
      }
      fd = UniqueFd(::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    if (fd.get() < 0) {
      // Saved before fstatat, which may overwrite errno.
      const int error = errno;
      struct stat st {};
      // ENOTDIR also comes from a plain file in the folder's place, so the entry itself is
      // examined: only a symbolic link goes on to the trust check, while a file fails with the
      // first error.
      const bool link = (error == ELOOP || error == ENOTDIR) &&
                        ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode);
      if (!link) return {Status::Kind::Failed, static_cast<uint32_t>(error), path};
      // st describes the link, not its target, so the owner asked about is the link's. With two
      // components in the base, below is 2 and the third component (k = 2) is the first one
      // treated as below it.
      if (!Follows(path, k >= below, [&] { return st.st_uid == 0; })) {
        return {Status::Kind::Link, 0, path};
      }
      fd = UniqueFd(::openat(parent, name.c_str(), kFolderFlags));
      if (fd.get() < 0) return {Status::Kind::Failed, static_cast<uint32_t>(errno), path};
    }
    // The chain takes over the descriptor before made is called, so the new folder is already held
    // when the caller hears of it.
    chain_.push_back({parts[k], fd.release()});
    if (created && made) made(path);
    path += separator;
  }
  return {};
}

std::optional<int64_t> FileSize(std::u16string_view path) {
  const auto native = NativePath(path);
  struct stat st {};
  // stat follows links, so a link to a file gives the size of that file; folders and devices give
  // none.
  if (!native || ::stat(native->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

bool Exists(std::u16string_view path) {
  const auto native = NativePath(path);
  // lstat looks at the name itself, so a link whose target is gone still counts as existing.
  struct stat st {};
  return native && ::lstat(native->c_str(), &st) == 0;
}

bool IsLink(std::u16string_view path) {
  const auto native = NativePath(path);
  struct stat st {};
  return native && ::lstat(native->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool InUse(std::u16string_view) { return false; }

// Owned by root and writable by nobody else (nor by its group).
std::optional<FolderSecurity> SecurityOf(std::u16string_view folder) {
  const auto native = NativePath(folder);
  struct stat info {};
  // A link is not followed here; it is no folder, so it ends up as one that others may change.
  if (!native || ::lstat(native->c_str(), &info) != 0) return std::nullopt;
  FolderSecurity security;
  security.ownedByAdmins = info.st_uid == 0;
  // For a folder, mode 0755 gives false and 0775 gives true, because the group's write bit counts
  // as others.
  security.othersMayChange = !S_ISDIR(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return security;
}

HeldFile::HeldFile(std::u16string_view path)
    : path_(path),
      file_(File::Open(path, Access::Read, Share::Read, Disposition::OpenExisting,
                       OpenAs::Transfer)) {
  if (!file_.IsOpen())
    throw Error(u"Cannot hold the file " + path_ + u" (" + SystemMessage(LastError()) + u")");
}

size_t HeldFile::Read(void* buffer, size_t size) {
  // A negative result is a failure and must be caught before the cast, which would turn it into a
  // huge size.
  const int64_t read = file_.Read(buffer, static_cast<int64_t>(size));
  if (read < 0)
    throw Error(u"Cannot read the file " + path_ + u" (" + SystemMessage(LastError()) + u")");
  return static_cast<size_t>(read);
}

// POSIX names differ by case: a name is its own key.
std::u16string FoldedName(std::u16string_view name) { return std::u16string(name); }

namespace system {

namespace {

// The native path, or false with ENOENT as the reason.
bool Native(std::u16string_view path, std::string& out, uint32_t& error) {
  const auto native = NativePath(path);
  if (!native) {
    error = ENOENT;
    return false;
  }
  out = *native;
  return true;
}

// Must directly follow the system call whose result it gets, since errno is read here.
bool Done(bool ok, uint32_t& error) {
  error = ok ? 0 : static_cast<uint32_t>(errno);
  return ok;
}

}  // namespace

bool Rename(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error) {
  std::string src, dst;
  if (!Native(from, src, error) || !Native(to, dst, error)) return false;
  // rename puts the new file over an existing one in one step. RENAME_NOREPLACE fails with EEXIST
  // instead, without a gap between checking and moving.
  const bool ok = replace ? ::rename(src.c_str(), dst.c_str()) == 0
                          : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(),
                                        RENAME_NOREPLACE) == 0;
  return Done(ok, error);
}

bool Remove(std::u16string_view path, uint32_t& error) {
  std::string native;
  // When the path has no native form, the second half is skipped and error keeps the ENOENT set by
  // Native.
  return Native(path, native, error) && Done(::unlink(native.c_str()) == 0, error);
}

bool RemoveAtRestart(std::u16string_view, uint32_t& error) {
  error = ENOSYS;
  return false;
}

bool RenameAtRestart(std::u16string_view, std::u16string_view, uint32_t& error) {
  error = ENOSYS;
  return false;
}

bool IsInUse(uint32_t error) { return error == ETXTBSY || error == EBUSY; }
bool IsMissing(uint32_t error) { return error == ENOENT; }

// Leaves error untouched: an open file can still be unlinked here, and Remove reports what the
// system refuses.
bool MayDelete(std::u16string_view, uint32_t&) { return true; }

void FlushFolder(std::u16string_view folder) {
  const auto native = NativePath(folder);
  // Best effort: there is no result, so a folder that cannot be opened is passed over silently.
  if (!native) return;
  const int fd = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool IsFile(std::u16string_view path) {
  const auto native = NativePath(path);
  struct stat st {};
  // Anything but a folder counts, after following links; a link whose target is gone does not.
  return native && ::stat(native->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Gives bare names without the folder, in the order the system lists them. A folder that cannot be
// opened gives an empty list, the same as one without matches.
std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix) {
  std::vector<std::u16string> names;
  const auto native = NativePath(folder);
  if (!native) return names;
  DIR* d = ::opendir(native->c_str());
  if (!d) return names;
  const std::string start = Utf16ToUtf8(prefix);
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.starts_with(start) && e->d_type != DT_DIR) names.push_back(Utf8ToUtf16(name));
  }
  ::closedir(d);
  return names;
}

std::u16string Holders(std::u16string_view) { return {}; }

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

// Splits off the root that Walk opens first: "Z:\a\b" gives root "Z:\" and returns "\a\b", while
// "a/b" gives an empty root. The result is a view into folder and lives only as long as its text.
std::u16string_view SplitRoot(std::u16string_view folder, std::u16string& root) {
  root.clear();
  if (folder.substr(0, 4) == u"\\\\?\\") folder.remove_prefix(4);
  if (folder.size() >= 2 && folder[1] == u':') {
    root = std::u16string(folder.substr(0, 2)) + u"\\";
    folder.remove_prefix(2);
  } else if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    // NativePath refuses this root, so a walk from it fails with ENOENT.
    root = u"\\\\";  // UNC: no such root here
    folder.remove_prefix(2);
  } else if (!folder.empty() && IsSeparator(folder[0])) {
    // Keeps the separator as it was written, because Walk chooses the style of its paths by it.
    root = std::u16string(1, folder[0]);
  }
  return folder;
}

bool MakeProtectedFolder(std::u16string_view folder, uint32_t& error) {
  const auto native = NativePath(folder);
  // Mode 0700 gives rights to the owner only, from the moment the folder exists. The parent must
  // exist, and a name already taken is a failure (EEXIST), not a success.
  const bool made = native && ::mkdir(native->c_str(), 0700) == 0;
  error = made ? 0 : native ? static_cast<uint32_t>(errno) : ENOENT;
  return made;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return a == b; }

}  // namespace system
}  // namespace zorn::fs
