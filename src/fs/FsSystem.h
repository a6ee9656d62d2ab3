// The system calls under the file-system port's tasks, one per platform (FsPortWin.cpp,
// FsPortPosix.cpp). Paths as FsPort.h takes them; each call returns false (or an empty
// value) on failure with the system's code in `error`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorn::fs::system {

// Moves a file to a new name in the same folder in one step; replace: a file of that name is
// replaced. On Windows the new name is on the disk when it returns; on POSIX once the folder
// is flushed.
bool Rename(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error);
bool Remove(std::u16string_view path, uint32_t& error);
// Records for the next restart: the removal of a file, or its move over another.
bool RemoveAtRestart(std::u16string_view path, uint32_t& error);
bool RenameAtRestart(std::u16string_view from, std::u16string_view to, uint32_t& error);
// Whether an error says that another program holds the file (it may be renamed aside).
bool IsInUse(uint32_t error);
// Whether the error says that there is no such file.
bool IsMissing(uint32_t error);
// Whether a file (not a folder) has the name.
bool IsFile(std::u16string_view path);
// The names (without folder) of the files in a folder that begin with a prefix.
std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix);
// The programs that hold a file, "name (pid)" joined by ", "; empty when none is known.
std::u16string Holders(std::u16string_view path);
uint32_t ProcessId();
// The root of a path ("C:\", "\\server\share\", "/", or empty for a relative path, without
// a long-path prefix); returns the rest of the path.
std::u16string_view SplitRoot(std::u16string_view folder, std::u16string& root);
// Whether two components name the same folder (ignoring case on Windows).
bool SameName(std::u16string_view a, std::u16string_view b);
// Creates one folder that only Administrators and SYSTEM may change (POSIX: mode 0700); false
// with the system's code when it cannot (it exists, among others).
bool MakeProtectedFolder(std::u16string_view folder, uint32_t& error);
// Whether the file can be opened for deletion (renamed or removed) now; true when missing.
bool MayDelete(std::u16string_view path, uint32_t& error);
// Writes a folder's entries to the disk (POSIX); nothing to do on Windows.
void FlushFolder(std::u16string_view folder);
// The longest name a folder entry may have.
inline constexpr size_t kMaxNameLength = 255;

}  // namespace zorn::fs::system
