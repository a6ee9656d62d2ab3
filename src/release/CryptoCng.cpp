// The cryptography port over Windows' CNG (bcrypt.dll, delay-loaded: not a KnownDLL).
#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "sys/win.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zorn::release {
namespace {

using unique_algorithm = sys::unique_bcrypt_algorithm;
using unique_hash = sys::unique_bcrypt_hash;
using unique_key = sys::unique_bcrypt_key;

// NTSTATUS is signed: success and informational codes are zero or positive, warnings and errors
// are negative. A test for zero alone would turn away informational codes.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// The cast to unsigned long makes a negative status print as its eight hex digits, such as
// 0xC0000225. That is 10 characters and the terminator, so the 16-byte buffer holds it.
[[noreturn]] void Fail(const char16_t* what, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw Error(std::u16string(what) + u" (CNG status " + Utf8ToUtf16(code) + u")");
}

unique_algorithm OpenAlgorithm(LPCWSTR name, const char16_t* what) {
  unique_algorithm algorithm;
  const NTSTATUS status = ::BCryptOpenAlgorithmProvider(algorithm.put(), name, nullptr, 0);
  if (!Succeeded(status)) Fail(what, status);
  return algorithm;
}

}  // namespace

// The order of the members matters: they are destroyed in reverse, so the hash object goes before
// the algorithm provider it was created from.
struct Sha256::State {
  unique_algorithm algorithm = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, u"SHA-256 is not available");
  unique_hash hash;
  // Called by the constructor and again after each successful Finish. The null buffer with size 0
  // lets CNG allocate the hash object's memory itself.
  void Start() {
    const NTSTATUS status =
        ::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0);
    if (!Succeeded(status)) Fail(u"SHA-256 is not available", status);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->Start(); }

// Defined here, where State is complete: the unique_ptr in the header knows it as a declaration
// only and could not delete it there.
Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  // CNG declares its input as a non-const pointer but only reads it, hence the const_cast.
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // CNG takes the length as a 32-bit ULONG, so a larger size_t must not be cast down in one go.
    // Pieces of 1 GiB avoid that: 2.5 GiB goes in as 1, 1 and 0.5 GiB. Size 0 makes no call at
    // all.
    const ULONG piece = static_cast<ULONG>(size < (1u << 30) ? size : (1u << 30));
    const NTSTATUS status = ::BCryptHashData(state_->hash.get(), bytes, piece, 0);
    if (!Succeeded(status)) Fail(u"SHA-256 failed", status);
    bytes += piece;
    size -= piece;
  }
}

Digest Sha256::Finish() {
  Digest digest;
  const NTSTATUS status =
      ::BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!Succeeded(status)) Fail(u"SHA-256 failed", status);
  // A CNG hash created without the reusable flag takes no more data once finished, so a new one is
  // created for the next stream.
  state_->Start();
  return digest;
}

bool VerifyP256(const ReleaseKey& key, const Digest& digest, const std::array<uint8_t, 64>& rs) {
  const unique_algorithm algorithm =
      OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM, u"ECDSA P-256 is not available");
  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.point.size());
  // The 32 is the length of one coordinate, not of the point. With the 8-byte header and the 64
  // bytes of X and Y the blob is 72 bytes long.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.point.data(), key.point.size());
  unique_key handle;
  NTSTATUS status = ::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                          handle.put(), blob.data(),
                                          static_cast<ULONG>(blob.size()), 0);
  if (!Succeeded(status)) return false;  // not a point on the curve
  // CNG takes r and s as the plain 64 bytes, so no DER is built here. It signs off on the digest
  // as given and does no hashing of its own.
  status = ::BCryptVerifySignature(handle.get(), nullptr, const_cast<PUCHAR>(digest.data()),
                                   static_cast<ULONG>(digest.size()),
                                   const_cast<PUCHAR>(rs.data()), static_cast<ULONG>(rs.size()), 0);
  return Succeeded(status);
}

}  // namespace zorn::release
