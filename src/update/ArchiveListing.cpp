// The extractor's reader as a lister of entries, and the stream that holds only a directory.
#include "update/ArchiveListing.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "zip/ZipExtr.h"

namespace zorn::update {

// Lists an archive's entries through the extractor's own reader, and supplies a stream for when
// only the directory's bytes are at hand. ListArchive gives up on a reader error, a directory not
// loaded whole or a multi-part archive before it copies anything, so a caller gets a full listing
// or an exception. DirectoryOnlyStream can be passed to it: it claims the archive's full size, so
// offsets in the directory keep their meaning.
ArchiveListing ListArchive(zip::TZXStream& stream) {
  zip::TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetUseDirOnlyEntries(true);
  zx.SetExtStream(&stream);
  if (zx.ErrCode() != 0 || !zx.Body().HasCurrent())
    throw Error(u"The archive's directory cannot be read: " + zx.ErrMessage());
  zip::TZXZipReader& dir = zx.Body().Current();
  if (!dir.LoadedWhole()) throw Error(u"The archive's directory is not whole");
  if (dir.FTotalDisks > 1 || dir.FIsMultiPart) throw Error(u"The archive has several parts");
  ArchiveListing listing;
  listing.directoryStart = dir.FCentralOffset;
  listing.zip64 = dir.FZ64;
  for (const auto& e : dir.FEntries) {
    ListedEntry entry;
    entry.storedName = std::string(e->_FileName());
    entry.name = e->FileName();
    entry.localOffset = e->RelOffLocalHdr();
    entry.compressedSize = e->CompressedSize();
    entry.size = e->UncompressedSize();
    entry.crc = e->CRC32();
    entry.flag = e->Flag();
    entry.method = e->CompressionMethod();
    listing.entries.push_back(std::move(entry));
  }
  return listing;
}

// The directory is held as a view, so its bytes must outlive the stream. It is placed at the end:
// 100 bytes of a 1000-byte archive start at 900.
DirectoryOnlyStream::DirectoryOnlyStream(int64_t archiveSize, std::string_view directory)
    : size_(archiveSize),
      start_(archiveSize - static_cast<int64_t>(directory.size())),
      directory_(directory) {}

int64_t DirectoryOnlyStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // A read may cross the directory's start. With the start at 900, 30 bytes from 890 are 10 zeros
  // and then the directory's first 20 bytes.
  if (position_ < start_) {
    const int64_t zeros = std::min(n, start_ - position_);
    std::memset(out, 0, static_cast<size_t>(zeros));
    done = zeros;
  }
  if (done < n) {
    std::memcpy(out + done, directory_.data() + (position_ + done - start_),
                static_cast<size_t>(n - done));
  }
  position_ += n;
  return n;
}

int64_t DirectoryOnlyStream::Seek(int64_t offset, int origin) {
  // Origin 0 counts from the start and 1 from the present position; other values count from the
  // end.
  const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : size_;
  int64_t target;
  // A refused seek leaves the position as it was. A target beyond the end is accepted, and reads
  // there return 0.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = target;
  return position_;
}

}  // namespace zorn::update
