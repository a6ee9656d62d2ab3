// Writing the local archive from the fetched ranges.
#include "update/LocalArchive.h"

#include "base/Error.h"
#include "base/utf.h"
#include "fs/FsPort.h"
#include "release/Crypto.h"
#include "update/RangeFetch.h"
#include "util/LocalFile.h"
#include "zip/ZXPort.h"

namespace zorn::update {
namespace {

namespace port = zip::port;

// The bytes of a record from the file of the range that holds it.
std::string RecordBytes(const MapEntry& entry, const std::vector<HeldRange>& held) {
  // A record has to lie whole within one range: one that begins in a range and ends outside it is
  // passed over, not pieced together from two parts, and ends in the throw after the loop.
  for (const HeldRange& h : held) {
    if (entry.record.start < h.range.start || entry.record.end > h.range.end) continue;
    port::File file = port::File::Open(h.path, port::Access::Read, port::Share::Read,
                                       port::Disposition::OpenExisting);
    std::string bytes(static_cast<size_t>(entry.record.Length()), '\0');
    // The part file begins at the range's start, not at the archive's, so for a range 4096-8192 a
    // record at 5000-5600 is read from position 904, 600 bytes long. A short read counts as a
    // failure like a refused open.
    if (!file.IsOpen() || file.Seek(entry.record.start - h.range.start, 0) < 0 ||
        file.Read(bytes.data(), entry.record.Length()) != entry.record.Length())
      throw Error(u"The fetched range " + h.path + u" cannot be read");
    return bytes;
  }
  throw Error(u"No fetched range holds the entry at " + U16(std::to_string(entry.record.start)));
}

}  // namespace

void WriteLocalArchive(const std::u16string& path, const ArchiveMap& map,
                       const std::vector<size_t>& changed, const std::vector<HeldRange>& held,
                       std::string_view directoryBytes, const CentralDirectory& directory) {
  const std::u16string temporary = path + u".new";
  try {
    localfile::FileWriter out(temporary);
    std::vector<KeptRecord> kept;
    uint32_t offset = 0;
    for (size_t index : changed) {
      const MapEntry& entry = map.entries[index];
      const std::string bytes = RecordBytes(entry, held);
      // The check comes before the write, and its UpdateFallback leaves through the catch below,
      // so a local archive with a wrong record is not put in place.
      if (release::Sha256Of(bytes) != entry.recordDigest)
        throw UpdateFallback(u"the fetched record of " + U16(entry.storedName) +
                             u" fails its check against the map");
      out.Write(bytes.data(), bytes.size());
      // The offset is noted before it grows: records of 300 and 500 bytes are listed at 0 and 300,
      // and the directory follows at 800. The rewritten directory depends on these offsets
      // matching the order of the writes.
      kept.push_back({index, offset});
      offset += static_cast<uint32_t>(bytes.size());
    }
    const std::string tail = RewrittenDirectory(directoryBytes, directory, kept, offset);
    out.Write(tail.data(), tail.size());
    out.Close();
    if (const fs::Replacement placed = fs::ReplaceInOneStep(temporary, path, false); !placed)
      throw Error(placed.Text());
  } catch (...) {
    // A failed removal is swallowed here so that the first error reaches the caller with its type,
    // which tells a fallback from a failed write.
    try {
      localfile::RemoveFile(temporary);
    } catch (const std::exception&) {
    }
    throw;
  }
}

}  // namespace zorn::update
