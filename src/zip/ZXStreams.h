// Streams the extractor reads archives from and writes entries to: the abstract stream,
// a memory stream (an external archive or a caller's sink) and the buffered file stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/BackgroundConsumer.h"

#include "zip/ZXDigest.h"
#include "zip/ZXPort.h"

namespace zorn::zip {

class TZXStream {
 public:
  virtual ~TZXStream() = default;
  // Bytes read (0 at the end) or a negative value on failure.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written (fewer than asked when writing failed) or a negative value.
  virtual int64_t Write(const void*, int64_t) { return -1; }
  // origin 0 start, 1 current, 2 end; the new position or a negative value.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual bool SetSize(int64_t) { return false; }
  // A stream may compute the CRC-32 of all it writes (see TZXSingleFileStream).
  virtual bool SumsWrites() const { return false; }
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

// Writes full buffers of one file on a thread of its own, in order, so that decoding the
// next buffer and writing the last one run on two cores.
class TZXBackgroundWriter {
 public:
  using Buffer = BackgroundConsumer::Buffer;
  TZXBackgroundWriter(port::File& file, int64_t bufferSize);
  // Queues a buffer for writing; gives back an empty one (waits while two are queued).
  Buffer Submit(Buffer full, int64_t length) {
    return FConsumer.Submit(std::move(full), static_cast<size_t>(length));
  }
  // Waits until everything queued is written; false when a write failed.
  bool Finish() { return FConsumer.Finish(); }
  bool Failed() { return FConsumer.Failed(); }
  // The CRC-32 of every byte written so far (valid after Finish).
  uint32_t CRC() const { return FCRC; }
  // The system's error code of the failed write (valid once Failed).
  uint32_t Error() const { return FError; }

 private:
  port::File& FFile;
  uint32_t FCRC = 0;    // only the writer thread changes it
  uint32_t FError = 0;  // likewise
  BackgroundConsumer FConsumer;  // last: its thread uses the members above
};

// A file, read in pieces of 1 MiB and written in pieces of 256 KiB, however small the reads
// of a directory or the writes of a decoder are (larger ones go straight to the file, without
// a copy); written optionally by a background writer.
// (Writes of 1 MiB made this machine's kernel spend three times as long in some runs.)
class TZXSingleFileStream : public TZXStream {
 public:
  TZXSingleFileStream() = default;
  ~TZXSingleFileStream() override { Close(); }
  bool Open(const std::u16string& path, port::Access access, port::Share share,
            port::Disposition disp);
  bool IsOpen() const { return FFile.IsOpen(); }
  // From now on full buffers are written on a second thread (for large files), which also
  // computes the CRC-32 of everything written (WrittenCRC after Flush).
  void EnableBackgroundWrites();
  bool SumsWrites() const override { return FWriter != nullptr; }
  uint32_t WrittenCRC() const { return FWriter ? FWriter->CRC() : 0; }
  // From now on every byte handed to Write is counted and digested (the factory's digester).
  void DigestWrites(const TZXDigesterFactory& factory) { FSum.emplace(factory); }
  // What was handed to Write since DigestWrites; none without it (or without a factory).
  std::optional<TZXContent> WrittenContent() { return FSum ? FSum->Take() : std::nullopt; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  bool Identity(port::FileIdentity& id) const { return FFile.Identity(id); }
  // Sets file times once every byte written so far is on the file.
  bool SetTimes(const uint64_t* c, const uint64_t* a, const uint64_t* w);
  // Writes what is buffered; false when that (or an earlier write) failed.
  bool Flush();
  // Closes the file; false when buffered data could not be written.
  bool Close();
  // Writes what is buffered and hands the open file over (closed here afterwards).
  port::File TakeFile();
  // The system's error code of the first write that failed; 0 when none failed.
  uint32_t WriteError() const { return FWriteError; }

 private:
  void Reserve(int64_t size);
  bool WriteBuffer();
  static constexpr int64_t kReadBuffer = 1024 * 1024;
  static constexpr int64_t kWriteBuffer = 256 * 1024;
  port::File FFile;
  std::unique_ptr<uint8_t[]> FBuf;  // not zeroed: every byte is written before it is read
  int64_t FBufSize = 0;
  int64_t FBufPos = 0;   // next byte to hand out (reading)
  int64_t FBufLen = 0;   // bytes in the buffer
  int64_t FFilePos = 0;  // file position of the buffer's end (reading) or start (writing)
  bool FWriting = false;
  bool FWriteFailed = false;
  uint32_t FWriteError = 0;
  std::unique_ptr<TZXBackgroundWriter> FWriter;
  std::optional<TZXContentSum> FSum;
};

}  // namespace zorn::zip
