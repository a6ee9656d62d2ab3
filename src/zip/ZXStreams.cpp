// Memory stream and buffered file stream.
#include "zip/ZXStreams.h"

#include <algorithm>
#include <cstring>

namespace zorn::zip {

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
  if (FPos + count > static_cast<int64_t>(FData.size()))
    FData.resize(static_cast<size_t>(FPos + count));
  std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
  FPos += count;
  return count;
}

int64_t TZXMemoryStream::Seek(int64_t offset, int origin) {
  const int64_t base = origin == 0 ? 0 : origin == 1 ? FPos : static_cast<int64_t>(FData.size());
  if (base + offset < 0) return -1;
  FPos = base + offset;
  return FPos;
}

bool TZXMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  FData.resize(static_cast<size_t>(size));
  if (FPos > size) FPos = size;
  return true;
}

bool TZXSingleFileStream::Open(const std::u16string& path, port::Access access, port::Share share,
                               port::Disposition disp) {
  Close();
  FFile = port::File::Open(path, access, share, disp);
  FBufPos = FBufLen = FFilePos = 0;
  FWriting = access != port::Access::Read;
  FWriteFailed = false;
  return FFile.IsOpen();
}

int64_t TZXSingleFileStream::Read(void* buffer, int64_t count) {
  if (!FFile.IsOpen() || FWriting) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (FBufPos < FBufLen) {
      const int64_t n = std::min(count - done, FBufLen - FBufPos);
      std::memcpy(out + done, FBuf.data() + FBufPos, static_cast<size_t>(n));
      FBufPos += n;
      done += n;
      continue;
    }
    const int64_t want = count - done;
    if (want >= kReadBuffer / 2) {  // large reads go straight to the file
      const int64_t n = FFile.Read(out + done, want);
      if (n < 0) return done ? done : -1;
      FFilePos += n;
      FBufPos = FBufLen = 0;
      done += n;
      break;
    }
    FBuf.resize(kReadBuffer);
    const int64_t n = FFile.Read(FBuf.data(), kReadBuffer);
    if (n < 0) return done ? done : -1;
    FFilePos += n;
    FBufPos = 0;
    FBufLen = n;
    if (n == 0) break;
  }
  return done;
}

int64_t TZXSingleFileStream::Write(const void* buffer, int64_t count) {
  if (!FFile.IsOpen() || !FWriting || FWriteFailed) return -1;
  if (count <= 0) return 0;
  if (FBufLen + count > kWriteBuffer && !Flush()) return -1;
  if (count >= kWriteBuffer) {
    const int64_t n = FFile.Write(buffer, count);
    if (n != count) FWriteFailed = true;
    FFilePos += std::max<int64_t>(n, 0);
    return n;
  }
  if (FBuf.size() < static_cast<size_t>(kWriteBuffer)) FBuf.resize(kWriteBuffer);
  std::memcpy(FBuf.data() + FBufLen, buffer, static_cast<size_t>(count));
  FBufLen += count;
  return count;
}

bool TZXSingleFileStream::Flush() {
  if (!FWriting || FBufLen == 0) return !FWriteFailed;
  const int64_t n = FFile.Write(FBuf.data(), FBufLen);
  if (n != FBufLen) FWriteFailed = true;
  FFilePos += std::max<int64_t>(n, 0);
  FBufLen = 0;
  return !FWriteFailed;
}

int64_t TZXSingleFileStream::Seek(int64_t offset, int origin) {
  if (!FFile.IsOpen()) return -1;
  if (FWriting) {
    if (!Flush()) return -1;
    const int64_t r = FFile.Seek(offset, origin);
    if (r >= 0) FFilePos = r;
    return r;
  }
  const int64_t bufStart = FFilePos - FBufLen;
  const int64_t current = bufStart + FBufPos;
  int64_t target = -1;
  if (origin == 0) target = offset;
  if (origin == 1) target = current + offset;
  if (target >= bufStart && target <= FFilePos) {  // inside what is buffered
    FBufPos = target - bufStart;
    return target;
  }
  const int64_t r = origin == 1 ? FFile.Seek(target, 0) : FFile.Seek(offset, origin);
  if (r < 0) return r;
  FFilePos = r;
  FBufPos = FBufLen = 0;
  return r;
}

bool TZXSingleFileStream::SetTimes(const uint64_t* c, const uint64_t* a, const uint64_t* w) {
  return Flush() && FFile.SetTimes(c, a, w);
}

bool TZXSingleFileStream::Close() {
  const bool ok = Flush();
  FFile.Close();
  FBuf.clear();
  FBuf.shrink_to_fit();
  FBufPos = FBufLen = FFilePos = 0;
  return ok;
}

}  // namespace zorn::zip
