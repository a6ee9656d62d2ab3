// The traditional PKWARE cipher: three keys moved by every plain byte.
#include "zip/ZXCrypt.h"

#include "zip/ZXCRC.h"
#include "zip/ZXEngine.h"
#include "zip/ZXMsg.h"

namespace zorn::zip {
namespace {

// Decrypts one entry at a time with keys that depend on every plain byte before the current one.
// DecodeInit reads the 12-byte header, Unlock tries a pass phrase against it, and Decrypt then
// carries the same keys through the entry's data, so blocks must arrive in stream order without
// gaps.
constexpr int ZX_UNIT = 10;

inline void UpdateKeys(uint32_t& k0, uint32_t& k1, uint32_t& k2, const uint32_t* table,
                       uint8_t plain) {
  k0 = table[(k0 ^ plain) & 0xFF] ^ (k0 >> 8);
  k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
  k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
}

inline uint8_t KeyStreamByte(uint32_t k2) {
  // The mask keeps t within 16 bits, so the product fits 32 bits. With k2 at 0x34567890, t is
  // 0x7892 and the key byte is 0xAB.
  const uint32_t t = (k2 | 2) & 0xFFFF;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

}  // namespace

int TZXZipDecryptor::DecodeInit(uint32_t reference) {
  FMyReference = reference;
  if (FEngine.DoReadIn(FCryptHeader, sizeof FCryptHeader) != sizeof FCryptHeader) {
    FReady = -1;
    return -1;
  }
  FReady = 0;
  return 0;
}

void TZXZipDecryptor::InitKeys(const std::string& passPhrase) {
  Keys[0] = 0x12345678;
  Keys[1] = 0x23456789;
  Keys[2] = 0x34567890;
  const uint32_t* table = CRC32Table();
  for (char c : passPhrase) UpdateKeys(Keys[0], Keys[1], Keys[2], table, static_cast<uint8_t>(c));
}

int TZXZipDecryptor::Unlock(const std::string& passPhrase) {
  if (FReady < 0) return ZX_ERR(ZS_LogicError);
  if (FReady == 0 && !passPhrase.empty()) {
    InitKeys(passPhrase);
    // Decrypting a copy keeps the stored header encrypted for another try. On a match the keys
    // already stand just past the 12 bytes, where the data begins.
    uint8_t header[sizeof FCryptHeader];
    std::copy(std::begin(FCryptHeader), std::end(FCryptHeader), header);
    Decrypt(header, sizeof header);
    if (header[11] == static_cast<uint8_t>(FMyReference)) FReady = 1;
  }
  return FReady == 1 ? 0 : 1;
}

void TZXZipDecryptor::Decrypt(uint8_t* data, int64_t count) {
  uint32_t k0 = Keys[0], k1 = Keys[1], k2 = Keys[2];  // in registers for the byte loop
  const uint32_t* table = CRC32Table();
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t plain = data[i] ^ KeyStreamByte(k2);
    data[i] = plain;
    UpdateKeys(k0, k1, k2, table, plain);
  }
  Keys[0] = k0, Keys[1] = k1, Keys[2] = k2;
}

}  // namespace zorn::zip
