// The files one installation run unpacked, by full path. Only these are trusted as the run's
// own: a control that lies in the program's folders but is not among them came from
// somewhere else and is not registered.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorn::run {

class UnpackedFiles {
 public:
  void Add(const std::vector<std::u16string>& paths);
  // Paths compare as the file system compares names: letter case does not count.
  bool Contains(std::u16string_view path) const;
  bool empty() const { return paths_.empty(); }

 private:
  static std::u16string Key(std::u16string_view path);
  std::set<std::u16string> paths_;
};

}  // namespace zorn::run
