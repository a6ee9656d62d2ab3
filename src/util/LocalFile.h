// The local files the FTP routines touch: existence, deletion, reading and a buffered writer
// that may continue a file, over the file-system port (fs/FsFile.h; folders, sizes and
// one-step replacement: fs/FsPort.h).
// Paths are the system's own: "C:\dir\file" on Windows, "/dir/file" on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/FsFile.h"

namespace zorn::localfile {

// Whether a file (not a folder) exists at the path.
bool FileExists(const std::u16string& path);

// Deletes the file; a missing file is no error. Throws zorn::Error on failure.
void RemoveFile(const std::u16string& path);

// Reads the first `length` bytes of a file (all of it when length is -1) and hands them to
// the sink in large pieces. Throws when the file cannot be read or is shorter.
void ReadFile(const std::u16string& path, int64_t length,
              const std::function<void(const char* data, size_t size)>& sink);

// The whole content of a small file; nullopt when there is no such file. Throws when it
// cannot be read or holds more than max_size bytes.
std::optional<std::string> ReadSmallFile(const std::u16string& path, size_t max_size);

// The folder part of a path, without the last separator; empty when there is none.
std::u16string FolderOf(const std::u16string& path);
// The name part of a path, after the last separator.
std::u16string NameOf(const std::u16string& path);

// The path of a file in a folder: the folder, the system's separator unless the folder ends
// with one, and the name.
std::u16string PathInFolder(const std::u16string& folder, const std::u16string& name);

// Creates (or truncates) a file and writes it in large pieces; or, with `keep` above 0,
// continues an existing file after its first `keep` bytes (what lies beyond them is cut
// off). Close() writes what is buffered and reports errors (durable: after the system has
// put the file's data on the disk); a writer dropped without Close() closes the file quietly.
class FileWriter {
 public:
  explicit FileWriter(const std::u16string& path, int64_t keep = 0);
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  void Write(const char* data, size_t size);
  void Close(bool durable = false);

 private:
  void Flush();

  std::u16string path_;
  fs::File file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

namespace detail {
// The separators of the system's paths, and the one it writes.
bool IsSeparator(char16_t c);
extern const char16_t kSeparator;
}  // namespace detail

}  // namespace zorn::localfile
