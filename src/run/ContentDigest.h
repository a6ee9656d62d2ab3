// The run's digest of file contents: SHA-256 (the release check's), for the extractor to
// digest what it writes and for the registration to compare what it finds with that.
#pragma once

#include <span>

#include "zip/ZXDigest.h"

namespace zorn::run {

// A factory of SHA-256 digesters for the extractor (UnpackWatch::digest).
zip::TZXDigesterFactory Sha256Digests();

// The size and SHA-256 of bytes.
zip::TZXContent ContentOf(std::span<const uint8_t> bytes);

}  // namespace zorn::run
