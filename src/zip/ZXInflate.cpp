// Inflating deflated entries: streamed by zlib, or in one call by libdeflate (an entry of known
// sizes within the engine's bound), with zlib deciding the error of anything that fails.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "zip/ZXCRC.h"
#include "zip/ZXEngine.h"
#include "zip/ZXMsg.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 17;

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

// Inflates the raw deflate stream that read(buffer, count) hands over piece by piece (0 at its
// end, negative on failure) into the engine's output, writing each full output buffer; the CRC
// of what it wrote goes to e.FCRC. 0 or a negative extended code.
template <class Read>
int InflateWithZlib(TZXDecompressor& e, Read read) {
  InflateStream s;
  int err = inflateInit2(&s.zs, -MAX_WBITS);
  if (err < 0 && err != Z_BUF_ERROR) return ZLibError(err);
  s.open = err == Z_OK;
  uint32_t crc = 0;
  int64_t result = 0;
  uint8_t* out = e.FOutBuffer.Ptr();
  const uInt outSize = static_cast<uInt>(e.FOutBuffer.Size());
  while (result >= 0) {
    const int64_t got = read(e.FInBuffer.Ptr(), e.FInBuffer.Size());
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

// The entry's stored bytes as the engine reads them from the archive.
int InflateStreamed(TZXDecompressor& e) {
  return InflateWithZlib(e, [&e](uint8_t* buffer, int64_t count) {
    return e.ReadIn(buffer, count);
  });
}

// Stored bytes are read in pieces of this size: progress and a stop request come between.
constexpr int64_t kReadPiece = 1024 * 1024;

}  // namespace

int TZXCoDecInflate::Execute() {
  TZXDecompressor& e = FMyEngine;
  e.FToBeWritten = e.FOutSize;
  e.FOutSize = 0;
  return InflateStreamed(e);
}

void TZXCoDecWholeInflate::FreeDecoder::operator()(libdeflate_decompressor* d) const {
  libdeflate_free_decompressor(d);
}

TZXCoDecWholeInflate::TZXCoDecWholeInflate(TZXDecompressor& engine)
    : TZXCoDecBase(engine), FDecoder(libdeflate_alloc_decompressor()) {
  if (!FDecoder) throw std::bad_alloc();
}

int TZXCoDecWholeInflate::Execute() {
  TZXDecompressor& e = FMyEngine;
  e.FToBeWritten = e.FOutSize;
  e.FOutSize = 0;
  // The engine chose this codec for sizes that fit a buffer (an encrypted entry's stored
  // bytes are its size less the encryption header, already read).
  const auto packedSize = static_cast<int32_t>(e.FInSize);
  const auto unpackedSize = static_cast<int32_t>(e.FToBeWritten);
  try {
    FPacked.SetSize(packedSize);
    FUnpacked.SetSize(unpackedSize);
  } catch (const std::bad_alloc&) {  // no room for both buffers in this process: streamed
    FPacked.Release();
    FUnpacked.Release();
    return InflateStreamed(e);
  }
  int64_t packed = 0;
  while (packed < packedSize) {
    const int64_t got =
        e.ReadIn(FPacked.Ptr() + packed, std::min<int64_t>(packedSize - packed, kReadPiece));
    if (got < 0) return static_cast<int>(got);
    if (got == 0) break;  // the archive ends early: what was read decides
    packed += got;
  }
  size_t unpacked = 0;
  if (packed == 0 ||
      libdeflate_deflate_decompress(FDecoder.get(), FPacked.Ptr(), static_cast<size_t>(packed),
                                    FUnpacked.Ptr(), static_cast<size_t>(unpackedSize),
                                    &unpacked) != LIBDEFLATE_SUCCESS) {
    const uint8_t* next = FPacked.Ptr();
    int64_t left = packed;
    return InflateWithZlib(e, [&next, &left](uint8_t* buffer, int64_t count) {
      const int64_t n = std::min(count, left);
      if (n <= 0) return int64_t{0};
      std::memcpy(buffer, next, static_cast<size_t>(n));
      next += n;
      left -= n;
      return n;
    });
  }
  const uint8_t* out = FUnpacked.Ptr();
  e.FCRC = e.SinkSums() ? 0 : ZXCRC32(0, out, unpacked);
  const auto piece = static_cast<size_t>(e.FOutBuffer.Size());
  for (size_t done = 0; done < unpacked;) {
    const size_t n = std::min(piece, unpacked - done);
    const int64_t w = e.WriteOut(out + done, static_cast<int64_t>(n));
    if (w < 0) return static_cast<int>(w);
    done += n;
  }
  return 0;
}

}  // namespace zorn::zip
