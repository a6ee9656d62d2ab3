// The portable part of the local-file port: path splitting and the buffered writer.
#include "util/LocalFile.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "fs/FsPort.h"

namespace zorn::localfile {
namespace {
// Writes reach the system in pieces of this size. Pieces of 1 MiB made the kernel of the
// benchmark machine spend up to six times as long copying them (dd: 0.7 s for 300 MiB in
// pieces of 1 MiB, 0.12 s in pieces of 256 KiB); the extractor writes 256 KiB too.
constexpr size_t kWriteBuffer = 256 * 1024;
}  // namespace

std::u16string NameOf(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !detail::IsSeparator(path[i - 1])) --i;
  return path.substr(i);
}

std::u16string FolderOf(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !detail::IsSeparator(path[i - 1])) --i;
  if (i == 0) return {};
  size_t end = i - 1;
  while (end > 0 && detail::IsSeparator(path[end - 1])) --end;
  return end == 0 ? path.substr(0, 1) : path.substr(0, end);  // the root keeps its separator
}

std::u16string PathInFolder(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty() || detail::IsSeparator(folder.back())) return folder + name;
  return folder + detail::kSeparator + name;
}

FileWriter::FileWriter(const std::u16string& path, int64_t keep)
    : path_(path), handle_(detail::OpenForWriting(path, keep)), buffer_(kWriteBuffer) {}

FileWriter::~FileWriter() {
  if (handle_ != -1) detail::CloseFile(handle_);
}

void FileWriter::Write(const char* data, size_t size) {
  if (handle_ == -1) throw Error(u"The file is closed: " + path_);
  while (size > 0) {
    if (used_ == 0 && size >= buffer_.size()) {  // large pieces go straight through
      detail::WriteAll(handle_, path_, data, size);
      return;
    }
    const size_t n = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
    if (used_ == buffer_.size()) Flush();
  }
}

void FileWriter::Flush() {
  if (used_ == 0) return;
  detail::WriteAll(handle_, path_, buffer_.data(), used_);
  used_ = 0;
}

void FileWriter::Close(bool durable) {
  if (handle_ == -1) return;
  Flush();
  const bool flushed = !durable || detail::FlushToDisk(handle_);
  const bool closed = detail::CloseFile(handle_);
  handle_ = -1;
  if (!flushed || !closed) throw Error(u"The file could not be written completely: " + path_);
}

void ReadFile(const std::u16string& path, int64_t length,
              const std::function<void(const char* data, size_t size)>& sink) {
  struct Reader {
    std::intptr_t handle;
    ~Reader() { detail::CloseFile(handle); }
  } reader{detail::OpenForReading(path)};
  std::vector<char> buffer(kWriteBuffer);
  int64_t left = length;
  while (length < 0 || left > 0) {
    size_t want = buffer.size();
    if (length >= 0 && static_cast<uint64_t>(left) < want) want = static_cast<size_t>(left);
    const size_t n = detail::ReadSome(reader.handle, path, buffer.data(), want);
    if (n == 0) break;
    sink(buffer.data(), n);
    left -= static_cast<int64_t>(n);
  }
  if (length >= 0 && left > 0) throw Error(u"The file is shorter than expected: " + path);
}

std::optional<std::string> ReadSmallFile(const std::u16string& path, size_t max_size) {
  const auto size = fs::FileSize(path);
  if (!size) return std::nullopt;
  if (static_cast<uint64_t>(*size) > max_size) throw Error(u"The file is too large: " + path);
  std::string content;
  ReadFile(path, -1, [&](const char* data, size_t n) {
    if (content.size() + n > max_size) throw Error(u"The file is too large: " + path);
    content.append(data, n);
  });
  return content;
}

}  // namespace zorn::localfile
