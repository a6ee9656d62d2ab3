// SHA-256 through the release check's cryptography port.
#include "run/ContentDigest.h"

#include <vector>

#include "base/Error.h"
#include "fs/FsPort.h"
#include "release/Crypto.h"

namespace zorn::run {
namespace {

// Passes both calls straight to one release::Sha256, whose state builds up over the updates: one
// object serves one content.
class Sha256Digester : public zip::TZXDigester {
 public:
  void Update(const void* data, size_t size) override { sha_.Update(data, size); }
  zip::TZXDigest Finish() override { return sha_.Finish(); }

 private:
  release::Sha256 sha_;
};

}  // namespace

zip::TZXDigesterFactory Sha256Digests() {
  // A new digester per call, so no content's hash state runs into the next.
  return [] { return std::make_unique<Sha256Digester>(); };
}

zip::TZXContent ContentOf(std::span<const uint8_t> bytes) {
  Sha256Digester digester;
  digester.Update(bytes.data(), bytes.size());
  return {bytes.size(), digester.Finish()};
}

std::optional<zip::TZXContent> ContentOfFile(std::u16string_view path) {
  try {
    fs::HeldFile held(path);
    Sha256Digester digester;
    std::vector<char> buffer(256 * 1024);
    uint64_t size = 0;
    // The size is summed from the bytes digested, so both describe the same read; an empty file
    // gives size 0.
    while (const size_t n = held.Read(buffer.data(), buffer.size())) {
      digester.Update(buffer.data(), n);
      size += n;
    }
    return zip::TZXContent{size, digester.Finish()};
  } catch (const Error&) {
    // An Error in mid-read ends here too, so no partial digest gets out; other exceptions pass
    // through.
    return std::nullopt;
  }
}

}  // namespace zorn::run
