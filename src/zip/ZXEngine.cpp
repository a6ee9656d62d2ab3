// Engine runs: prepare (the codec chosen), limited reads and writes, the store codec.
#include "zip/ZXEngine.h"

#include <algorithm>
#include <new>

#include "zip/ZXCRC.h"
#include "zip/ZXMsg.h"
#include "zip/ZXPort.h"

namespace zorn::zip {
namespace {

// Runs one entry at a time from an input stream to an output stream through a codec. The caller
// sets the sizes and streams, Prepare picks the codec and clears the last run's results,
// PrepareCrypt may then add the decryptor, and Decompress runs the codec once. Codecs pull with
// ReadIn and push with WriteOut, which keep the counts and limits. FState orders the calls: -1 not
// prepared, 0 ready, 1 finished.
constexpr int ZX_UNIT = 11;

template <class Codec>
TZXCoDecBase* Made(std::unique_ptr<Codec>& codec, TZXDecompressor& engine) {
  if (!codec) codec = std::make_unique<Codec>(engine);
  return codec.get();
}

}  // namespace

int32_t TZXBuffer::CalcBufSize(int64_t value) {
  // The negative form is taken exactly, so -8192 gives 8192 bytes. Otherwise 10000 gives 9 + 1
  // KiB, or 10240; 0 gives 4 KiB, and large values stop at 64 KiB.
  if (value < 0) return static_cast<int32_t>(-value);
  return static_cast<int32_t>((std::clamp<int64_t>(value / 1024, 3, 63) + 1) * 1024);
}

void TZXFreeRoom::operator()(uint8_t* room) const { port::FreeBuffer(room, size); }

void TZXBuffer::SetSize(int32_t size) {
  if (size > FActualSize) {
    FMyBuffer.reset();  // the old room goes first
    // Zeroed before allocating, so that after a failed allocation the next positive size allocates
    // again instead of trusting room that is gone.
    FActualSize = 0;
    const auto bytes = static_cast<size_t>(size);
    auto* room = static_cast<uint8_t*>(port::AllocateBuffer(bytes));
    if (!room) throw std::bad_alloc();
    FMyBuffer = std::unique_ptr<uint8_t, TZXFreeRoom>(room, TZXFreeRoom{bytes});
    FActualSize = size;
  }
  FSize = size;
}

void TZXBuffer::Release() {
  FMyBuffer.reset();
  FActualSize = FSize = 0;
}

int TZXCoDecBase::Initial(int method) { return Supports(method) ? 0 : ZX_ERR(ZS_LogicError); }

TZXDecompressor::TZXDecompressor(int64_t bufferSize, int64_t outBufferSize)
    : FZBufferSize(TZXBuffer::CalcBufSize(bufferSize)) {
  FInBuffer.SetSize(FZBufferSize);
  FOutBuffer.SetSize(outBufferSize ? TZXBuffer::CalcBufSize(outBufferSize) : FZBufferSize);
}

int TZXDecompressor::Prepare(int method, bool sizesKnown) {
  FState = -1;
  FEncrypted = false;
  FToBeWritten = -1;
  FCRC = 0;
  FWrote = 0;
  FDecryptor = nullptr;
  const uint64_t limit = std::min<uint64_t>(FWholeLimit, INT32_MAX);  // a buffer's size
  // Both sizes must be known and within the limit, since the one-call codec holds the packed and
  // the unpacked data in memory together.
  const bool whole = sizesKnown && FInSize >= 0 && FOutSize >= 0 &&
                     static_cast<uint64_t>(FInSize) <= limit &&
                     static_cast<uint64_t>(FOutSize) <= limit;
  if (method == 0) {
    FCoDec = Made(FStore, *this);
  } else if (method == 8) {
    FCoDec = whole ? Made(FWholeInflate, *this) : Made(FInflate, *this);
  } else {
    FCoDec = nullptr;
    return -ZS_Unsupported;
  }
  const int r = FCoDec->Initial(method);
  if (r == 0) FState = 0;
  return r;
}

bool TZXDecompressor::DecodesWhole() const {
  return FCoDec != nullptr && FCoDec == FWholeInflate.get();
}

int TZXDecompressor::PrepareCrypt(TZXCryptTypes type) {
  // Must follow a successful Prepare, which would otherwise drop the decryptor again.
  if (FState != 0) return ZX_ERR(ZS_LogicError);
  if (!FTheCryptor) FTheCryptor = std::make_unique<TZXZipDecryptor>(*this);
  if (!FTheCryptor->Supports(type)) return ZX_ERR(ZS_LogicError);
  FDecryptor = FTheCryptor.get();
  FEncrypted = true;
  return 0;
}

int64_t TZXDecompressor::DoReadIn(uint8_t* buffer, int64_t count) {
  // A negative FInSize means no limit. Otherwise it counts down the stored bytes left, including
  // the encryption header, and reading stops with 0 at the entry's end.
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
  // Here FOutSize is a running total, not the entry's size. With FToBeWritten at 10, blocks of 8
  // and 4 bytes reach 12, and the second is refused before it gets to the stream.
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
    // An exception must also end the run, or the decryptor would stay unlocked and FState would
    // still say ready.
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
  // The expected size moves to FToBeWritten and FOutSize restarts at 0, as DoWriteOut counts in
  // it.
  e.FToBeWritten = e.FOutSize;
  e.FOutSize = 0;
  uint32_t crc = 0;
  int64_t r;
  TZXBuffer& buf = e.FInBuffer;
  while (true) {
    r = e.ReadIn(buf.Ptr(), buf.Size());
    if (r <= 0) break;
    // ReadIn has already decrypted the block, so the CRC covers plain bytes. When the sink sums
    // them itself, FCRC stays 0 here.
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

}  // namespace zorn::zip
