// Destination path rules: kinds of path, cleaning and checking every component (".", "..",
// special characters, reserved device names), joining, and the snapshot of the current
// folders taken when an extraction starts.
#pragma once

#include <string>
#include <string_view>

namespace zorn::zip {

inline constexpr std::u16string_view kLongPathPrefix = u"\\\\?\\";

// 1 malformed UNC, 2 "X:\", 3 "X:" without "\", 4 one leading "\", 5 relative,
// 6 long-path drive form, 7 "\\server\share\".
int PathKind(std::u16string_view text);
// Cleans a path into out: 0 (+2 wildcards, +1 empty) or a negative code.
int CleanPath(std::u16string_view text, bool relativeStart, std::u16string& out);
// 0, 2 (wildcards) or a negative code for one component.
int CheckPathPart(std::u16string_view part);
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
bool IsAbsolutePath(std::u16string_view text);
// The prefix "\\?\" for a name longer than 259 characters that does not have it.
std::u16string LongPathName(std::u16string_view name);
// Everything up to and including the last "\" or ":".
std::u16string_view FolderPart(std::u16string_view path);

class TZXDriveFolders {
 public:
  void FreezeFolders();
  // The current folder of a drive letter (either case), with a trailing "\"; empty otherwise.
  std::u16string CurrentFolder(char16_t letter) const;
  std::u16string ProcessFolder() const { return FFolders[0]; }
  // 0 (or a positive code from cleaning) or a negative code.
  int ExpandPath(std::u16string& full, std::u16string_view text) const;
  int AddToPath(std::u16string& joined, std::u16string_view base, std::u16string_view name) const;

 private:
  std::u16string FFolders[27];
};

}  // namespace zorn::zip
