// The run's own files, compared in the file system's upper case.
#include "run/UnpackedFiles.h"

#include "sys/win.h"

namespace zorn::run {

std::u16string UnpackedFiles::Key(std::u16string_view path) {
  std::u16string key(path);
  if (!key.empty())
    ::CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), static_cast<DWORD>(key.size()));
  return key;
}

void UnpackedFiles::Add(const std::vector<std::u16string>& paths) {
  for (const std::u16string& path : paths) paths_.insert(Key(path));
}

bool UnpackedFiles::Contains(std::u16string_view path) const { return paths_.contains(Key(path)); }

}  // namespace zorn::run
