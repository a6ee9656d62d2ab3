// The central directory as fetched from an archive's end: where each record lies in it (to
// copy the records of the changed entries) and the end record; and the directory of a local
// archive that holds some of the entries, their records copied with new offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorn::update {

struct CentralRecord {
  size_t at = 0;      // in the directory's bytes
  size_t length = 0;  // 46 + name + extra field + comment
  std::string_view storedName;
  uint32_t localOffset = 0;
};

struct CentralDirectory {
  std::vector<CentralRecord> records;
  size_t endAt = 0;  // the end record, right after the last central record
};

struct CentralDirectoryResult {
  std::optional<CentralDirectory> directory;
  std::u16string problem;  // when there is none: why the rewrite cannot take it
};

// Reads `bytes`, the archive's bytes from `start` (where the directory begins) to its end:
// central records, then the end record and the archive's comment, nothing else. Archives of
// several parts and ZIP64 archives (end records or values) are refused, as is a directory
// whose end record does not place it at `start` or does not count its records.
CentralDirectoryResult ReadCentralDirectory(std::string_view bytes, int64_t start);

// One entry of a local archive: the index of its central record and its local record's new
// offset.
struct KeptRecord {
  size_t index = 0;
  uint32_t localOffset = 0;
};

// The directory of a local archive whose local records end at `directoryOffset`: the kept
// records in the given order with their new offsets, and an end record that counts them
// (with the archive's comment).
std::string RewrittenDirectory(std::string_view bytes, const CentralDirectory& directory,
                               const std::vector<KeptRecord>& kept, uint32_t directoryOffset);

}  // namespace zorn::update
