// The system's cryptography, as the release check needs it: SHA-256 and the verification
// of an ECDSA P-256 signature over a SHA-256 digest. CryptoCng.cpp implements it with
// Windows' CNG (bcrypt, delay-loaded), CryptoOpenSsl.cpp with OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <memory>

#include "release/ReleaseFormats.h"

namespace zorn::release {

// SHA-256 of a stream of bytes. Throws zorn::Error when the system offers no SHA-256.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void Update(const void* data, size_t size);
  // The digest of everything so far; the object starts over afterwards.
  Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Digest Sha256Of(std::string_view data);

// Whether rs (r and s, 32 big-endian bytes each) is the key's signature of the digest.
// Throws zorn::Error when the system cannot check ECDSA P-256 signatures at all.
bool VerifyP256(const ReleaseKey& key, const Digest& digest, const std::array<uint8_t, 64>& rs);

}  // namespace zorn::release
