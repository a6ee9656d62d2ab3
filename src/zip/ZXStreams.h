// Streams the extractor reads archives from and writes entries to: the abstract stream,
// a memory stream (an external archive or a caller's sink) and the buffered file stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip/ZXPort.h"

namespace zorn::zip {

class TZXStream {
 public:
  virtual ~TZXStream() = default;
  // Bytes read (0 at the end) or a negative value on failure.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written or a negative value on failure.
  virtual int64_t Write(const void*, int64_t) { return -1; }
  // origin 0 start, 1 current, 2 end; the new position or a negative value.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual bool SetSize(int64_t) { return false; }
};

// Bytes in memory; reads, writes and seeks like a file.
class TZXMemoryStream : public TZXStream {
 public:
  TZXMemoryStream() = default;
  explicit TZXMemoryStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  bool SetSize(int64_t size) override;
  const std::vector<uint8_t>& Data() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

// A file, read through a buffer (many small reads of a directory cost one system call per
// 64 KiB) and written in large pieces (one system call per 1 MiB).
class TZXSingleFileStream : public TZXStream {
 public:
  TZXSingleFileStream() = default;
  ~TZXSingleFileStream() override { Close(); }
  bool Open(const std::u16string& path, port::Access access, port::Share share,
            port::Disposition disp);
  bool IsOpen() const { return FFile.IsOpen(); }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  bool Identity(port::FileIdentity& id) const { return FFile.Identity(id); }
  bool SetTimes(const uint64_t* c, const uint64_t* a, const uint64_t* w);
  // Writes what is buffered; false when that failed.
  bool Flush();
  // Closes the file; false when buffered data could not be written.
  bool Close();

 private:
  static constexpr int64_t kReadBuffer = 64 * 1024;
  static constexpr int64_t kWriteBuffer = 1024 * 1024;
  port::File FFile;
  std::vector<uint8_t> FBuf;
  int64_t FBufPos = 0;   // next byte to hand out (reading)
  int64_t FBufLen = 0;   // bytes in the buffer
  int64_t FFilePos = 0;  // file position of the buffer's end (reading) or start (writing)
  bool FWriting = false;
  bool FWriteFailed = false;
};

}  // namespace zorn::zip
