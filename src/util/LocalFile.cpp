// The FTP routines' local files: path splitting, reading and the buffered writer, over the
// file-system port's files.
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

[[noreturn]] void Fail(const char16_t* what, const std::u16string& path, uint32_t error) {
  throw Error(std::u16string(what) + path + u" (" + fs::SystemMessage(error) + u")");
}

// A new file is made new (CreateNew after whatever had the name is gone): a file somebody
// planted under the name would keep its owner and its access list (POSIX: its mode) if it
// were only emptied.
fs::File OpenForWriting(const std::u16string& path, int64_t keep) {
  if (keep == 0) RemoveFile(path);
  fs::File file = fs::File::Open(
      path, fs::Access::Write, fs::Share::Read,
      keep > 0 ? fs::Disposition::OpenExisting : fs::Disposition::CreateNew, fs::OpenAs::Transfer);
  if (!file.IsOpen()) Fail(u"Cannot create the file ", path, fs::LastError());
  if (keep > 0 && !file.CutAt(keep)) Fail(u"Cannot continue the file ", path, fs::LastError());
  return file;
}

void WriteAll(fs::File& file, const std::u16string& path, const char* data, size_t size) {
  while (size > 0) {
    const int64_t written = file.Write(data, static_cast<int64_t>(size));
    if (written < 0) Fail(u"Cannot write the file ", path, fs::LastError());
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

namespace detail {
#ifdef _WIN32
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
const char16_t kSeparator = u'\\';
#else
bool IsSeparator(char16_t c) { return c == u'/'; }
const char16_t kSeparator = u'/';
#endif
}  // namespace detail

bool FileExists(const std::u16string& path) { return fs::FileExists(path); }

void RemoveFile(const std::u16string& path) {
  if (const fs::Status removed = fs::RemoveFile(path); !removed)
    Fail(u"Cannot delete the file ", path, removed.error);
}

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
    : path_(path), file_(OpenForWriting(path, keep)), buffer_(kWriteBuffer) {}

FileWriter::~FileWriter() = default;

void FileWriter::Write(const char* data, size_t size) {
  if (!file_.IsOpen()) throw Error(u"The file is closed: " + path_);
  while (size > 0) {
    if (used_ == 0 && size >= buffer_.size()) {  // large pieces go straight through
      WriteAll(file_, path_, data, size);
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
  WriteAll(file_, path_, buffer_.data(), used_);
  used_ = 0;
}

void FileWriter::Close(bool durable) {
  if (!file_.IsOpen()) return;
  Flush();
  const bool flushed = !durable || file_.Flush();
  const bool closed = file_.Close();
  if (!flushed || !closed) throw Error(u"The file could not be written completely: " + path_);
}

void ReadFile(const std::u16string& path, int64_t length,
              const std::function<void(const char* data, size_t size)>& sink) {
  fs::File file = fs::File::Open(path, fs::Access::Read, fs::Share::Read,
                                 fs::Disposition::OpenExisting, fs::OpenAs::Transfer);
  if (!file.IsOpen()) Fail(u"Cannot open the file ", path, fs::LastError());
  std::vector<char> buffer(kWriteBuffer);
  int64_t left = length;
  while (length < 0 || left > 0) {
    size_t want = buffer.size();
    if (length >= 0 && static_cast<uint64_t>(left) < want) want = static_cast<size_t>(left);
    const int64_t got = file.Read(buffer.data(), static_cast<int64_t>(want));
    if (got < 0) Fail(u"Cannot read the file ", path, fs::LastError());
    const size_t n = static_cast<size_t>(got);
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
