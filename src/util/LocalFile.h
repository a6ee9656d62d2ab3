// The local files the FTP routines touch: existence, deletion, folder creation and a
// buffered writer. LocalFilePosix.cpp and LocalFileWin32.cpp implement the system calls.
// Paths are the system's own: "C:\dir\file" on Windows, "/dir/file" on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorn::localfile {

// Whether a file (not a folder) exists at the path.
bool FileExists(const std::u16string& path);

// Deletes the file; a missing file is no error. Throws zorn::Error on failure.
void RemoveFile(const std::u16string& path);

// Creates the folder and every missing parent; existing folders are fine. Throws on failure.
void CreateFolders(const std::u16string& folder);

// The folder part of a path, without the last separator; empty when there is none.
std::u16string FolderOf(const std::u16string& path);

// Creates (or truncates) a file and writes it in large pieces. Close() flushes and reports
// errors; a writer dropped without Close() closes the file quietly.
class FileWriter {
 public:
  explicit FileWriter(const std::u16string& path);
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  void Write(const char* data, size_t size);
  void Close();

 private:
  void Flush();

  std::u16string path_;
  std::intptr_t handle_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

namespace detail {
// The system part: open for writing (create or truncate), write all, close.
std::intptr_t OpenForWriting(const std::u16string& path);
void WriteAll(std::intptr_t handle, const std::u16string& path, const char* data, size_t size);
bool CloseFile(std::intptr_t handle);  // false when the system reports a failure
bool IsSeparator(char16_t c);
}  // namespace detail

}  // namespace zorn::localfile
