// The cryptography port over OpenSSL's libcrypto (the native build).
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/Error.h"
#include "release/Crypto.h"

namespace zorn::release {
namespace {

// The free function is a template argument, so the unique_ptr stores no function pointer, and the
// wrong one for a type does not compile.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

// OpenSSL's digest calls return 1 for success. The message names SHA-256, so the ECDSA code below
// throws its own errors instead.
void Check(int ok, const char16_t* what) {
  if (ok != 1) throw Error(std::u16string(u"SHA-256 failed: ") + what);
}

}  // namespace

struct Sha256::State {
  MdContext context{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!state_->context) throw Error(u"SHA-256 is not available");
  Check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr), u"init");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  Check(EVP_DigestUpdate(state_->context.get(), data, size), u"update");
}

Digest Sha256::Finish() {
  Digest digest;
  // OpenSSL reports the length written here. For SHA-256 it is 32 bytes, which is what Digest
  // holds, so it is not looked at again.
  unsigned int size = 0;
  Check(EVP_DigestFinal_ex(state_->context.get(), digest.data(), &size), u"final");
  // A finalised context takes no more data until it is initialised again; without this the next
  // Update would fail.
  Check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr), u"init");
  return digest;
}

bool VerifyP256(const ReleaseKey& key, const Digest& digest, const std::array<uint8_t, 64>& rs) {
  // d2i_PUBKEY moves the pointer it is given past what it has read, so it gets a local copy and
  // the key stays untouched.
  const auto* der = reinterpret_cast<const unsigned char*>(key.spki.data());
  PKey pkey(d2i_PUBKEY(nullptr, &der, static_cast<long>(key.spki.size())));
  if (!pkey) return false;  // not a point on the curve
  // OpenSSL takes the signature in DER: made again from r and s, so that both ports judge
  // exactly the same bytes (ParseDerSignature has refused every other form).
  Signature sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(rs.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(rs.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s when it succeeds, and sig then frees them. Up to
  // that point they belong to this function, so this branch frees both; BN_free accepts null for
  // one that was not made.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    throw Error(u"ECDSA is not available");
  }
  // Starting from null tells i2d_ECDSA_SIG to allocate the buffer itself; the caller then has to
  // release it with OPENSSL_free. That is a macro, so a lambda wraps it below.
  unsigned char* encoded = nullptr;
  const int encoded_size = i2d_ECDSA_SIG(sig.get(), &encoded);
  if (encoded_size <= 0) throw Error(u"ECDSA is not available");
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(
      encoded, [](unsigned char* p) { OPENSSL_free(p); });
  PKeyContext context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  if (!context || EVP_PKEY_verify_init(context.get()) != 1) throw Error(u"ECDSA is not available");
  // The result is 1 for a match, 0 for a mismatch and negative for an error, so a plain test for
  // non-zero would accept errors. The digest goes in as it is, without being hashed again.
  return EVP_PKEY_verify(context.get(), encoded, static_cast<size_t>(encoded_size), digest.data(),
                         digest.size()) == 1;
}

}  // namespace zorn::release
