// The files one installation run unpacked, by full path, with the size and digest of the
// bytes it wrote. Only these are trusted as the run's own: a control that lies in the
// program's folders but is not among them came from somewhere else and is not registered,
// and a library a control would load is taken only when it is still what the run wrote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/UpdatePlan.h"
#include "zip/ZXDigest.h"

namespace zorn::run {

class UnpackedFiles {
 public:
  // One file; without content when its bytes were not digested as they were written.
  void Add(const std::u16string& path, const std::optional<zip::TZXContent>& content);
  // The files an unpack wrote, with the contents it digested (UnpackWatch).
  void Add(const std::vector<std::u16string>& paths,
           const std::map<std::u16string, zip::TZXContent>& contents);
  // The files an update found equal to the archive's entries, as the map lists them.
  void Add(const std::vector<update::IdenticalFile>& files);
  // Paths compare as the file system compares names: letter case does not count.
  bool Contains(std::u16string_view path) const;
  // The size and digest of what the run wrote at the path; none when it did not bring the
  // file or did not digest it.
  std::optional<zip::TZXContent> ContentOf(std::u16string_view path) const;
  bool empty() const { return files_.empty(); }

  // One file as the run brought it: its path as written and what it wrote there.
  struct File {
    std::u16string path;
    std::optional<zip::TZXContent> content;
  };
  // Every file, in the order of their folded paths.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [key, file] : files_) visit(file);
  }

 private:
  static std::u16string Key(std::u16string_view path);
  std::map<std::u16string, File> files_;
};

}  // namespace zorn::run
