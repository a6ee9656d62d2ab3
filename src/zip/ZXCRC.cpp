// The CRC-32 table of the ZIP polynomial, and the running CRC of entry data.
#include "zip/ZXCRC.h"

#include <libdeflate.h>

#include <array>

namespace zorn::zip {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

const uint32_t* CRC32Table() { return kTable.data(); }

uint32_t ZXCRC32(uint32_t crc, const void* data, size_t count) {
  if (data == nullptr) return 0;
  // libdeflate's CRC-32 of the same polynomial folds many bytes at a time with carry-less
  // multiplication where the processor has it: several times a table walk's speed, which
  // decides the speed of stored entries and the checks of every entry.
  return libdeflate_crc32(crc, data, count);
}

}  // namespace zorn::zip
