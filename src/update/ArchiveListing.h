// An archive's entries as the extractor's own reader loads them: the stored and the decoded
// names (the decoded one is what an extraction names the file by), where each local record
// starts, sizes, CRC and flags, in the central directory's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/ZXStreams.h"

namespace zorn::update {

struct ListedEntry {
  std::string storedName;  // raw bytes
  std::u16string name;     // decoded as the extractor decodes it
  uint64_t localOffset = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t crc = 0;
  uint16_t flag = 0;
  uint16_t method = 0;
};

struct ArchiveListing {
  std::vector<ListedEntry> entries;
  int64_t directoryStart = 0;
  bool zip64 = false;  // ZIP64 end records or values
};

// Loads the archive's directory from the stream. Throws zorn::Error with the reader's
// message when it does not load it whole and without a warning, or the archive has parts.
ArchiveListing ListArchive(zip::TZXStream& stream);

// A stream of an archive of which only the directory's range is at hand: the bytes at
// [directoryStart, archiveSize); everything before it reads as zeros. Enough for the reader
// to load the directory.
class DirectoryOnlyStream : public zip::TZXStream {
 public:
  DirectoryOnlyStream(int64_t archiveSize, std::string_view directory);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

 private:
  int64_t size_;
  int64_t start_;
  std::string_view directory_;
  int64_t position_ = 0;
};

}  // namespace zorn::update
