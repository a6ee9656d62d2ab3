// The run's digest of file contents: SHA-256 (the release check's), for the extractor to
// digest what it writes and for the registration to compare what it finds with that.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "zip/ZXDigest.h"

namespace zorn::run {

// A factory of SHA-256 digesters for the extractor (UnpackWatch::digest).
zip::TZXDigesterFactory Sha256Digests();

// The size and SHA-256 of bytes.
zip::TZXContent ContentOf(std::span<const uint8_t> bytes);

// The size and SHA-256 of a file's bytes, read through a held handle (fs::HeldFile); none when
// the file cannot be opened so (missing, or held for writing by another program).
std::optional<zip::TZXContent> ContentOfFile(std::u16string_view path);

}  // namespace zorn::run
