// Engine runs: prepare, limited reads and writes, the store and inflate codecs, zlib errors.
#include "zip/ZXEngine.h"

#include <zlib.h>

#include <algorithm>

#include "zip/ZXCRC.h"
#include "zip/ZXMsg.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 11;

int ZLibError(int err) {
  switch (err) {
    case Z_ERRNO: return ZX_ERR(ZS_ZLibFile);
    case Z_STREAM_ERROR: return ZX_ERR(ZS_ZLibStream);
    case Z_DATA_ERROR: return ZX_ERR(ZS_ZLibData);
    case Z_MEM_ERROR: return ZX_ERR(ZS_ZLibMemory);
    case Z_VERSION_ERROR: return ZX_ERR(ZS_ZLibVersion);
    default: return ZX_ERR(ZS_ZLibUnknown);  // Z_BUF_ERROR and anything below -6
  }
}

// Releases a zlib stream on every way out.
struct InflateStream {
  z_stream zs{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&zs);
  }
};

}  // namespace

int32_t TZXBuffer::CalcBufSize(int64_t value) {
  if (value < 0) return static_cast<int32_t>(-value);
  return static_cast<int32_t>((std::clamp<int64_t>(value / 1024, 3, 63) + 1) * 1024);
}

void TZXBuffer::SetSize(int32_t size) {
  if (size > FActualSize) {
    FMyBuffer.assign(static_cast<size_t>(size), 0);
    FActualSize = size;
  }
  FSize = size;
}

int TZXCoDecBase::Initial(int method) { return Supports(method) ? 0 : ZX_ERR(ZS_LogicError); }

TZXDecompressor::TZXDecompressor(int64_t bufferSize, int64_t outBufferSize)
    : FZBufferSize(TZXBuffer::CalcBufSize(bufferSize)) {
  FInBuffer.SetSize(FZBufferSize);
  FOutBuffer.SetSize(outBufferSize ? TZXBuffer::CalcBufSize(outBufferSize) : FZBufferSize);
}

int TZXDecompressor::Prepare(int method) {
  FState = -1;
  FEncrypted = false;
  FToBeWritten = -1;
  FCRC = 0;
  FWrote = 0;
  FDecryptor = nullptr;
  if (!FCoDec || !FCoDec->Supports(method)) {
    FCoDec.reset();
    if (method == 0) {
      FCoDec = std::make_unique<TZXCoDecStore>(*this);
    } else if (method == 8) {
      FCoDec = std::make_unique<TZXCoDecInflate>(*this);
    } else {
      return -ZS_Unsupported;
    }
  }
  const int r = FCoDec->Initial(method);
  if (r == 0) FState = 0;
  return r;
}

int TZXDecompressor::PrepareCrypt(TZXCryptTypes type) {
  if (FState != 0) return ZX_ERR(ZS_LogicError);
  if (!FTheCryptor) FTheCryptor = std::make_unique<TZXZipDecryptor>(*this);
  if (!FTheCryptor->Supports(type)) return ZX_ERR(ZS_LogicError);
  FDecryptor = FTheCryptor.get();
  FEncrypted = true;
  return 0;
}

int64_t TZXDecompressor::DoReadIn(uint8_t* buffer, int64_t count) {
  if (FInSize >= 0 && FInSize < count) count = FInSize;
  if (count < 1) return 0;
  const int64_t r = FInStrm->Read(buffer, count);
  if (r <= 0) return r;
  if (FInSize >= 0) FInSize -= r;
  if (FOnProgress) FOnProgress(r, true);
  return r;
}

int64_t TZXDecompressor::ReadIn(uint8_t* buffer, int64_t count) {
  const int64_t r = DoReadIn(buffer, count);
  if (r > 0 && FEncrypted && FDecryptor) FDecryptor->Decrypt(buffer, r);
  return r;
}

int64_t TZXDecompressor::DoWriteOut(const uint8_t* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (FToBeWritten > 0) {
    FOutSize += count;
    if (FOutSize > FToBeWritten) return ZX_ERR(ZS_WrongLength);
  }
  if (FOutStrm) {
    const int64_t w = FOutStrm->Write(buffer, count);
    if (w < 0) return w;
    if (w != count) return ZX_ERR(ZS_WriteFileError);
  }
  FWrote += count;
  if (FOnProgress) FOnProgress(count, false);
  return count;
}

int TZXDecompressor::Decompress() {
  if (FState != 0) return ZX_ERR(ZS_LogicError);
  int r;
  try {
    r = FCoDec->Execute();
  } catch (...) {
    EndRun();
    throw;
  }
  EndRun();
  return r;
}

void TZXDecompressor::EndRun() {
  if (FDecryptor) FDecryptor->Clear();
  FDecryptor = nullptr;
  FEncrypted = false;
  FState = 1;
}

int TZXCoDecStore::Execute() {
  TZXDecompressor& e = FMyEngine;
  e.FToBeWritten = e.FOutSize;
  e.FOutSize = 0;
  uint32_t crc = 0;
  int64_t r;
  TZXBuffer& buf = e.FInBuffer;
  while (true) {
    r = e.ReadIn(buf.Ptr(), buf.Size());
    if (r <= 0) break;
    if (!e.SinkSums()) crc = ZXCRC32(crc, buf.Ptr(), static_cast<size_t>(r));
    const int64_t w = e.WriteOut(buf.Ptr(), r);
    if (w < 0) {
      r = w;
      break;
    }
  }
  e.FCRC = crc;
  return static_cast<int>(r);
}

int TZXCoDecInflate::Execute() {
  TZXDecompressor& e = FMyEngine;
  e.FToBeWritten = e.FOutSize;
  e.FOutSize = 0;
  InflateStream s;
  int err = inflateInit2(&s.zs, -MAX_WBITS);
  if (err < 0 && err != Z_BUF_ERROR) return ZLibError(err);
  s.open = err == Z_OK;
  uint32_t crc = 0;
  int64_t result = 0;
  uint8_t* out = e.FOutBuffer.Ptr();
  const uInt outSize = static_cast<uInt>(e.FOutBuffer.Size());
  while (result >= 0) {
    const int64_t got = e.ReadIn(e.FInBuffer.Ptr(), e.FInBuffer.Size());
    if (got <= 0) {
      result = got;
      break;
    }
    s.zs.next_in = e.FInBuffer.Ptr();
    s.zs.avail_in = static_cast<uInt>(got);
    do {
      s.zs.next_out = out;
      s.zs.avail_out = outSize;
      err = inflate(&s.zs, Z_NO_FLUSH);
      if (err < 0 && err != Z_BUF_ERROR) {
        result = ZLibError(err);
        break;
      }
      const uInt produced = outSize - s.zs.avail_out;
      if (produced) {
        if (!e.SinkSums()) crc = ZXCRC32(crc, out, produced);
        const int64_t w = e.WriteOut(out, produced);
        if (w < 0) {
          result = w;
          break;
        }
      }
    } while (s.zs.avail_out == 0);
  }
  e.FCRC = crc;
  return static_cast<int>(result);
}

}  // namespace zorn::zip
