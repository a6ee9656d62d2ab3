// The run's own files, compared in the file system's upper case.
#include "run/UnpackedFiles.h"

#include "sys/win.h"

namespace zorn::run {

// Keeps the run's files in a map keyed by the upper-cased path, while each entry holds the path as
// it was written. Adding and looking up both go through this key, so "C:\A\x.ocx" and "c:\a\X.OCX"
// are one entry.
std::u16string UnpackedFiles::Key(std::u16string_view path) {
  std::u16string key(path);
  if (!key.empty())
    ::CharUpperBuffW(reinterpret_cast<wchar_t*>(key.data()), static_cast<DWORD>(key.size()));
  return key;
}

void UnpackedFiles::Add(const std::u16string& path,
                        const std::optional<zip::TZXContent>& content) {
  // A later Add for the same key replaces the whole entry, so adding a path again without content
  // drops the digest it had.
  files_[Key(path)] = File{path, content};
}

void UnpackedFiles::Add(const std::vector<std::u16string>& paths,
                        const std::map<std::u16string, zip::TZXContent>& contents) {
  for (const std::u16string& path : paths) {
    // Looked up by the path exactly as written, not by its key; a path without an entry is added
    // without content.
    const auto content = contents.find(path);
    Add(path, content == contents.end() ? std::nullopt : std::optional(content->second));
  }
}

void UnpackedFiles::Add(const std::vector<update::IdenticalFile>& files) {
  for (const update::IdenticalFile& file : files) Add(file.path, file.content);
}

bool UnpackedFiles::Contains(std::u16string_view path) const { return files_.contains(Key(path)); }

std::optional<zip::TZXContent> UnpackedFiles::ContentOf(std::u16string_view path) const {
  const auto file = files_.find(Key(path));
  return file == files_.end() ? std::nullopt : file->second.content;
}

}  // namespace zorn::run
