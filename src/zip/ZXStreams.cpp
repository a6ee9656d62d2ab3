// Memory stream and buffered file stream.
#include "zip/ZXStreams.h"

#include <algorithm>
#include <cstring>

#include "zip/ZXCRC.h"

namespace zorn::zip {

// Gives byte streams over memory and over a file, with one buffer that serves either reading or
// writing as the access given to Open decides. In a file stream, FFilePos is the position behind
// the buffered bytes when reading, and FBufPos the place within them; when writing, FBufLen bytes
// wait for WriteBuffer. Full buffers go to the file directly or, after EnableBackgroundWrites, to
// a TZXBackgroundWriter. The first write error sticks until the next Open, so Flush or Close must
// be asked whether all went well.
int64_t TZXMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  if (count <= 0 || FPos >= size) return 0;
  const int64_t n = std::min(count, size - FPos);
  std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
  FPos += n;
  return n;
}

int64_t TZXMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end;
  // An end beyond the int64_t range is refused before the data is touched.
  if (__builtin_add_overflow(FPos, count, &end)) return -1;
  if (end > static_cast<int64_t>(FData.size()))
    FData.resize(static_cast<size_t>(FPos + count));
  std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
  FPos += count;
  return count;
}

// Origin 0 counts from the start, 1 from the position, anything else from the end: with 10 bytes,
// Seek(-3, 2) gives 7. A target past the end is allowed; Read then gives 0 and Write extends the
// data.
int64_t TZXMemoryStream::Seek(int64_t offset, int origin) {
  const int64_t base = origin == 0 ? 0 : origin == 1 ? FPos : static_cast<int64_t>(FData.size());
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  FPos = target;
  return FPos;
}

bool TZXMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  FData.resize(static_cast<size_t>(size));
  if (FPos > size) FPos = size;
  return true;
}

// Growing drops the old contents, so it may only happen while nothing is buffered.
void TZXSingleFileStream::Reserve(int64_t size) {
  if (FBufSize < size) {
    FBuf.reset(new uint8_t[static_cast<size_t>(size)]);
    FBufSize = size;
  }
}

bool TZXSingleFileStream::Open(const std::u16string& path, port::Access access, port::Share share,
                               port::Disposition disp) {
  Close();
  FFile = port::File::Open(path, access, share, disp);
  FBufPos = FBufLen = FFilePos = 0;
  FWriting = access != port::Access::Read;
  FWriteFailed = false;
  FWriteError = 0;
  FWriter.reset();
  return FFile.IsOpen();
}

int64_t TZXSingleFileStream::Read(void* buffer, int64_t count) {
  if (!FFile.IsOpen() || FWriting) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (FBufPos < FBufLen) {
      const int64_t n = std::min(count - done, FBufLen - FBufPos);
      std::memcpy(out + done, FBuf.get() + FBufPos, static_cast<size_t>(n));
      FBufPos += n;
      done += n;
      continue;
    }
    const int64_t want = count - done;
    if (want >= kReadBuffer) {  // reads as large as the buffer go straight to the file
      const int64_t n = FFile.Read(out + done, want);
      // Bytes already copied are reported before an error is, so the caller does not lose them.
      if (n < 0) return done ? done : -1;
      FFilePos += n;
      FBufPos = FBufLen = 0;
      done += n;
      break;
    }
    Reserve(kReadBuffer);
    const int64_t n = FFile.Read(FBuf.get(), kReadBuffer);
    if (n < 0) return done ? done : -1;
    FFilePos += n;
    FBufPos = 0;
    FBufLen = n;
    if (n == 0) break;
  }
  return done;
}

int64_t TZXSingleFileStream::Write(const void* buffer, int64_t count) {
  if (!FFile.IsOpen() || !FWriting) return -1;
  if (FWriteFailed) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // The sum takes in the whole block before it is written, so after a failed write it covers bytes
  // that are not in the file.
  if (FSum) FSum->Add(in, static_cast<size_t>(count));
  int64_t done = 0;
  while (done < count) {
    // Only with an empty buffer, or these bytes would overtake those waiting. From there, a write
    // of two buffers and 5 bytes makes two direct writes and keeps 5 bytes buffered.
    if (!FWriter && FBufLen == 0 && count - done >= kWriteBuffer) {
      // Writes as large as the buffer go straight to the file, a buffer's size at a time.
      FWriteFailed = FFile.Write(in + done, kWriteBuffer) != kWriteBuffer;
      if (FWriteFailed) {
        FWriteError = port::LastError();
        return 0;
      }
      FFilePos += kWriteBuffer;
      done += kWriteBuffer;
      continue;
    }
    Reserve(kWriteBuffer);
    const int64_t n = std::min(count - done, kWriteBuffer - FBufLen);
    std::memcpy(FBuf.get() + FBufLen, in + done, static_cast<size_t>(n));
    FBufLen += n;
    done += n;
    if (FBufLen == kWriteBuffer && !WriteBuffer()) return 0;
  }
  return count;
}

bool TZXSingleFileStream::WriteBuffer() {
  if (FBufLen > 0 && !FWriteFailed) {
    if (FWriter) {
      // The full buffer is traded for another, which must hold kWriteBuffer bytes too, as FBufSize
      // is left unchanged.
      FBuf = FWriter->Submit(std::move(FBuf), FBufLen);
      FWriteFailed = FWriter->Failed();
      if (FWriteFailed) FWriteError = FWriter->Error();
    } else {
      FWriteFailed = FFile.Write(FBuf.get(), FBufLen) != FBufLen;
      if (FWriteFailed) FWriteError = port::LastError();
    }
    FFilePos += FBufLen;
  }
  FBufLen = 0;
  return !FWriteFailed;
}

bool TZXSingleFileStream::Flush() {
  if (!FWriting) return true;
  WriteBuffer();
  // An error of a background write may show only here, after the last buffer was handed over.
  if (FWriter && !FWriter->Finish() && !FWriteFailed) {
    FWriteFailed = true;
    FWriteError = FWriter->Error();
  }
  return !FWriteFailed;
}

void TZXSingleFileStream::EnableBackgroundWrites() {
  // Bytes buffered before the switch are not lost: they go to the writer with the next
  // WriteBuffer.
  if (FWriting && !FWriter) FWriter = std::make_unique<TZXBackgroundWriter>(FFile, kWriteBuffer);
}

int64_t TZXSingleFileStream::Seek(int64_t offset, int origin) {
  if (!FFile.IsOpen()) return -1;
  if (FWriting) {
    if (!Flush()) return -1;
    const int64_t r = FFile.Seek(offset, origin);
    if (r >= 0) FFilePos = r;
    return r;
  }
  // With FFilePos 100, FBufLen 40 and FBufPos 10, the buffer covers 60 to 100 and the caller
  // stands at 70. Seek(20, 1) aims at 90 and just sets FBufPos to 30.
  const int64_t bufStart = FFilePos - FBufLen;
  const int64_t current = bufStart + FBufPos;
  int64_t target = -1;
  if (origin == 0) target = offset;
  if (origin == 1) target = current + offset;
  if (target >= bufStart && target <= FFilePos) {  // inside what is buffered
    FBufPos = target - bufStart;
    return target;
  }
  // The file itself stands ahead of the caller by what was read in advance, so a relative seek is
  // made absolute first.
  const int64_t r = origin == 1 ? FFile.Seek(target, 0) : FFile.Seek(offset, origin);
  if (r < 0) return r;
  FFilePos = r;
  FBufPos = FBufLen = 0;
  return r;
}

bool TZXSingleFileStream::SetTimes(const uint64_t* c, const uint64_t* a, const uint64_t* w) {
  // Flushed first, since a later write would change the file's write time again.
  return Flush() && FFile.SetTimes(c, a, w);
}

bool TZXSingleFileStream::Close() {
  const bool ok = Flush();
  // The writer refers to FFile, so it has to go before the file is closed or, in TakeFile, moved
  // away.
  FWriter.reset();
  FFile.Close();
  FBuf.reset();
  FBufSize = 0;
  FBufPos = FBufLen = FFilePos = 0;
  return ok;
}

port::File TZXSingleFileStream::TakeFile() {
  Flush();
  FWriter.reset();
  port::File file = std::move(FFile);
  Close();
  return file;
}

}  // namespace zorn::zip

namespace zorn::zip {

TZXBackgroundWriter::TZXBackgroundWriter(port::File& file, int64_t bufferSize)
    : FFile(file),
      FConsumer(
          [this](const uint8_t* data, size_t size) {
            // Runs for each buffer submitted, carrying the checksum on from the one before, so
            // buffers must come in file order.
            FCRC = ZXCRC32(FCRC, data, size);
            const auto length = static_cast<int64_t>(size);
            if (FFile.Write(data, length) == length) return true;
            FError = port::LastError();  // the system keeps it per thread
            return false;
          },
          static_cast<size_t>(bufferSize)) {}

}  // namespace zorn::zip
