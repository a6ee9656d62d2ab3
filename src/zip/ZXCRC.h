// The ZIP CRC-32 (reflected polynomial 0xEDB88320): its table, which also drives the key
// updates of the traditional PKWARE cipher, and the running CRC of entry data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorn::zip {

// The 256-entry table of the polynomial.
const uint32_t* CRC32Table();

// Continues a CRC over more bytes: crc is the value returned by the previous call (0 to
// start), so chunks chain; null data gives 0.
uint32_t ZXCRC32(uint32_t crc, const void* data, size_t count);

inline uint32_t ZipCRC32(std::string_view bytes) {
  return bytes.empty() ? 0 : ZXCRC32(0, bytes.data(), bytes.size());
}

}  // namespace zorn::zip
