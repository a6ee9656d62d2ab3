// The decoding engine of an extract operation: two buffers, a limited read of the entry's
// stored bytes (through the decryptor when encrypted), a counted and limited write, and the
// codec that runs between them: store, inflate in one call (libdeflate, for deflated entries
// of known sizes within a bound) or streamed inflate (zlib, for the others).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zip/ZXCrypt.h"
#include "zip/ZXStreams.h"

struct libdeflate_decompressor;

namespace zorn::zip {

class TZXDecompressor;

// Gives a buffer's room back to the system (port::FreeBuffer).
struct TZXFreeRoom {
  size_t size = 0;
  void operator()(uint8_t* room) const;
};

class TZXBuffer {
 public:
  // A negative value is an exact size; otherwise value div 1024 clamped to 3..63, plus 1, KiB.
  static int32_t CalcBufSize(int64_t value);
  // Room for size bytes, kept for smaller sizes. Its bytes are not cleared: each is written
  // before it is read, and a buffer made for a size an archive claims costs no more than what
  // is written into it.
  void SetSize(int32_t size);
  void Release();  // gives the memory back
  uint8_t* Ptr() { return FMyBuffer.get(); }
  int32_t Size() const { return FSize; }

 private:
  std::unique_ptr<uint8_t, TZXFreeRoom> FMyBuffer;
  int32_t FActualSize = 0;
  int32_t FSize = 0;
};

class TZXCoDecBase {
 public:
  explicit TZXCoDecBase(TZXDecompressor& engine) : FMyEngine(engine) {}
  virtual ~TZXCoDecBase() = default;
  virtual int Execute() = 0;
  virtual bool Supports(int method) const = 0;
  virtual const char16_t* Name() const = 0;  // how it decodes, for the trace
  int Initial(int method);

 protected:
  TZXDecompressor& FMyEngine;
};

class TZXCoDecStore : public TZXCoDecBase {
 public:
  using TZXCoDecBase::TZXCoDecBase;
  int Execute() override;
  bool Supports(int method) const override { return method == 0; }
  const char16_t* Name() const override { return u"stored"; }
};

// Streamed inflate (zlib): an entry of any size in pieces of the engine's buffers.
class TZXCoDecInflate : public TZXCoDecBase {
 public:
  using TZXCoDecBase::TZXCoDecBase;
  int Execute() override;
  bool Supports(int method) const override { return method == 8; }
  const char16_t* Name() const override { return u"inflated, streamed"; }
};

// Inflate in one call (libdeflate): the entry's stored bytes read whole, then decoded into a
// buffer of its unpacked size. Bytes that do not decode so (damaged, cut short, longer or
// shorter than the directory says) are inflated once more by zlib from memory, so that an
// entry fails as it does when streamed, with the same error.
class TZXCoDecWholeInflate : public TZXCoDecBase {
 public:
  explicit TZXCoDecWholeInflate(TZXDecompressor& engine);
  int Execute() override;
  bool Supports(int method) const override { return method == 8; }
  const char16_t* Name() const override { return u"inflated in one call"; }

 private:
  struct FreeDecoder {
    void operator()(libdeflate_decompressor* d) const;
  };
  std::unique_ptr<libdeflate_decompressor, FreeDecoder> FDecoder;
  TZXBuffer FPacked;    // the stored bytes (decrypted)
  TZXBuffer FUnpacked;  // the entry's data
};

// Entries up to this size, packed and unpacked, are inflated in one call. In a 32-bit process
// both buffers must fit its address space beside everything else it holds: 64 MiB. A 64-bit
// process has the room, and takes entries up to 256 MiB (the build may set another bound).
#ifndef ZORN_WHOLE_INFLATE_MIB
#define ZORN_WHOLE_INFLATE_MIB (sizeof(void*) == 4 ? 64 : 256)
#endif
inline constexpr uint64_t kWholeInflateLimit = uint64_t{ZORN_WHOLE_INFLATE_MIB} * 1024 * 1024;

class TZXDecompressor {
 public:
  // Sizes as TZXBuffer::CalcBufSize takes them (the output buffer as large as the input
  // buffer when not given); the extract operation reads 32 KiB and inflates into 256 KiB.
  explicit TZXDecompressor(int64_t bufferSize = -8192, int64_t outBufferSize = 0);

  // Chooses the codec of an entry; FInSize and FOutSize are its sizes. sizesKnown: they were
  // known when the entry was written (no data descriptor), so a deflated entry within
  // FWholeLimit is inflated in one call.
  [[nodiscard]] int Prepare(int method, bool sizesKnown = false);
  [[nodiscard]] int PrepareCrypt(TZXCryptTypes type);
  [[nodiscard]] int Decompress();
  int64_t DoReadIn(uint8_t* buffer, int64_t count);
  int64_t DoWriteOut(const uint8_t* buffer, int64_t count);
  // What the codecs call: the read goes through the decryptor while the run is encrypted.
  int64_t ReadIn(uint8_t* buffer, int64_t count);
  int64_t WriteOut(const uint8_t* buffer, int64_t count) { return DoWriteOut(buffer, count); }
  TZXZipDecryptor* Decryptor() { return FDecryptor; }
  const char16_t* CodecName() const { return FCoDec ? FCoDec->Name() : u""; }
  // The prepared entry is inflated in one call and written from the whole buffer at once.
  bool DecodesWhole() const;
  // The output stream sums what it writes (on its writer thread): the codecs leave the CRC
  // to it, and the caller takes FCRC from the stream once everything is written.
  bool SinkSums() const { return FOutStrm && FOutStrm->SumsWrites(); }

  int32_t FCompLevel = 9;
  uint32_t FCRC = 0;
  bool FEncrypted = false;
  TZXBuffer FInBuffer;
  TZXBuffer FOutBuffer;
  int64_t FInSize = -1;
  TZXStream* FInStrm = nullptr;
  std::function<void(int64_t count, bool isRead)> FOnProgress;
  int64_t FOutSize = 0;
  TZXStream* FOutStrm = nullptr;
  int32_t FState = -1;
  int64_t FToBeWritten = -1;
  int64_t FWrote = 0;
  int32_t FZBufferSize = 0;
  uint64_t FWholeLimit = kWholeInflateLimit;

 private:
  void EndRun();
  std::unique_ptr<TZXZipDecryptor> FTheCryptor;
  // The codecs, each made when first needed and kept for the next entries (with its buffers).
  std::unique_ptr<TZXCoDecStore> FStore;
  std::unique_ptr<TZXCoDecInflate> FInflate;
  std::unique_ptr<TZXCoDecWholeInflate> FWholeInflate;
  TZXCoDecBase* FCoDec = nullptr;
  TZXZipDecryptor* FDecryptor = nullptr;
};

}  // namespace zorn::zip
