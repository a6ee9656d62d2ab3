// The local archive of an update: the local records of the changed entries, copied from the
// fetched ranges and each checked against the map's digest, followed by a central directory
// that lists only those entries with their new offsets. The extractor unpacks it as it
// unpacks the archive itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update/ArchiveMap.h"
#include "update/CentralDirectory.h"

namespace zorn::update {

// A fetched range and the file that holds its bytes.
struct HeldRange {
  ByteRange range;
  std::u16string path;
};

// Writes the local archive to `path` (a file beside it first, moved over it in one step).
// `changed` are entry indexes in the directory's order; `directoryBytes` the fetched
// directory that `directory` was read from. Throws UpdateFallback (RangeFetch.h) when a
// record fails its check, zorn::Error when the archive cannot be written.
void WriteLocalArchive(const std::u16string& path, const ArchiveMap& map,
                       const std::vector<size_t>& changed, const std::vector<HeldRange>& held,
                       std::string_view directoryBytes, const CentralDirectory& directory);

}  // namespace zorn::update
