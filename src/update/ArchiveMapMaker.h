// Making the map of an archive (ArchiveMap.h) from the archive's bytes: the entries as the
// extractor's reader lists them, each local record's extent read from its header, and every
// entry unpacked (stored or deflated) for the digest of its content.
#pragma once

#include <cstdint>
#include <vector>

#include "update/ArchiveMap.h"

namespace zorn::update {

// The map of the archive. Throws zorn::Error naming what cannot be mapped: an archive the
// reader does not load whole, ZIP64, an encrypted entry, a method other than stored and
// deflated, a local record that does not agree with the directory, a content whose size or
// CRC-32 is not the directory's, records that overlap.
ArchiveMap MakeArchiveMap(std::vector<uint8_t> archive);

}  // namespace zorn::update
