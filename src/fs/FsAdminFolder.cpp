// Folders that only administrators may change, below a folder of the system's: where an
// elevated run keeps the files it will unpack and register.
#include <atomic>

#include "base/utf.h"
#include "fs/FsPort.h"
#include "fs/FsSystem.h"

namespace zorn::fs {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string AsideName(const std::u16string& folder) {
  static std::atomic<uint32_t> counter{0};
  return folder + u".untrusted-" + U16(std::to_string(system::ProcessId())) + u"-" +
         U16(std::to_string(++counter));
}

}  // namespace

Status MakeAdminOnlyFolder(std::u16string_view base, std::u16string_view folder,
                           const SecurityAnswer& security) {
  const auto securityOf = [&](const std::u16string& path) {
    return security ? security(path) : SecurityOf(path);
  };
  if (folder.size() < base.size() || !system::SameName(folder.substr(0, base.size()), base))
    return {Status::Kind::Unprotected, 0, std::u16string(folder)};
  std::u16string path(base);
  std::u16string_view rest = folder.substr(base.size());
  while (!rest.empty()) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end == 0) break;
    if (!path.empty() && !IsSeparator(path.back())) path += u'\\';
    path += std::u16string(rest.substr(0, end));
    rest.remove_prefix(end);

    uint32_t error = 0;
    if (const auto found = securityOf(path)) {
      if (found->AdminsOnly()) continue;
      // Somebody else's folder, or one others may write: it keeps its content under another
      // name, and ours is made anew.
      if (!system::Rename(path, AsideName(path), false, error)) return {Status::Kind::Failed, error, path};
    }
    if (!system::MakeProtectedFolder(path, error)) return {Status::Kind::Failed, error, path};
    const auto made = securityOf(path);
    if (!made || !made->AdminsOnly()) return {Status::Kind::Unprotected, 0, path};
  }
  return {};
}

}  // namespace zorn::fs
