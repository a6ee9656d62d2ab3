// PKWARE traditional encryption (APPNOTE): the decryptor of one encrypted entry, unlocked by
// a pass phrase and the check byte of the entry's 12-byte encryption header.
#pragma once

#include <cstdint>
#include <string>

namespace zorn::zip {

class TZXDecompressor;

enum class TZXCryptTypes { ZcNone = 0, ZcZip = 1 };
using enum TZXCryptTypes;

class TZXZipDecryptor {
 public:
  explicit TZXZipDecryptor(TZXDecompressor& engine) : FEngine(engine) {}
  bool Supports(TZXCryptTypes type) const { return type == ZcZip; }
  int State() const { return FReady; }
  void Clear() { FReady = 0; }
  // Reads the encryption header through the engine; -1 when it is shorter than 12 bytes.
  int DecodeInit(uint32_t reference);
  // 0 unlocked, 1 wrong or no pass phrase, negative when the header could not be read.
  int Unlock(const std::string& passPhrase);
  // Decrypts bytes in place, moving the keys on.
  void Decrypt(uint8_t* data, int64_t count);

 private:
  void InitKeys(const std::string& passPhrase);
  TZXDecompressor& FEngine;
  uint8_t FCryptHeader[12] = {};
  uint32_t FMyReference = 0;
  int FReady = 0;  // -1 header unreadable, 0 locked, 1 unlocked
  uint32_t Keys[3] = {};
};

}  // namespace zorn::zip
