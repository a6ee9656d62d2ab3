// What the extractor keeps of each file it writes when its caller asks: the size and a digest
// of the bytes it wrote (or of a file in use it found equal to the entry). The hash is the
// caller's (the extractor brings none of its own): a factory of digesters on the body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorn::zip {

using TZXDigest = std::array<uint8_t, 32>;

// The bytes of one file as written: how many and their digest.
struct TZXContent {
  uint64_t size = 0;
  TZXDigest digest{};
  bool operator==(const TZXContent&) const = default;
};

class TZXDigester {
 public:
  virtual ~TZXDigester() = default;
  virtual void Update(const void* data, size_t size) = 0;
  virtual TZXDigest Finish() = 0;
};

using TZXDigesterFactory = std::function<std::unique_ptr<TZXDigester>()>;

// Counts and digests a stream of bytes with a digester of the factory; without a factory it
// keeps nothing and Take answers none.
class TZXContentSum {
 public:
  explicit TZXContentSum(const TZXDigesterFactory& factory)
      : FDigester(factory ? factory() : nullptr) {}
  void Add(const void* data, size_t size) {
    if (!FDigester) return;
    FDigester->Update(data, size);
    FSize += size;
  }
  std::optional<TZXContent> Take() {
    if (!FDigester) return std::nullopt;
    TZXContent content{FSize, FDigester->Finish()};
    FDigester.reset();
    return content;
  }

 private:
  std::unique_ptr<TZXDigester> FDigester;
  uint64_t FSize = 0;
};

}  // namespace zorn::zip
