// The map of an archive, from its bytes.
#include "update/ArchiveMapMaker.h"

#include <zlib.h>

#include <string_view>

#include "base/Error.h"
#include "release/Crypto.h"
#include "update/ArchiveListing.h"
#include "zip/ZipRecords.h"

namespace zorn::update {
namespace {

using zip::LocalHeaderSize;

constexpr uint16_t kEncrypted = 0x0001;
// With this bit set a data descriptor follows the entry's data, so the record's range has to grow
// by the descriptor's length.
constexpr uint16_t kDescriptorFollows = 0x0008;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// Declared noreturn, so a function with a result, such as DescriptorLength, can end in a call of
// it without a return.
[[noreturn]] void Refuse(const ListedEntry& entry, const std::u16string& why) {
  throw Error(u"The entry " + entry.name + u" cannot be mapped: " + why);
}

// The content's digest and size, with its CRC-32 checked against the directory's.
struct Content {
  release::Digest digest;
  int64_t size = 0;
};

// Both methods feed the unpacked bytes through take, which keeps digest, CRC-32 and size in step.
// Deflated data passes in pieces, so the content is not held whole in memory.
Content Unpack(const ListedEntry& entry, std::string_view data) {
  release::Sha256 hash;
  uLong crc = crc32(0, nullptr, 0);
  int64_t size = 0;
  auto take = [&](const uint8_t* bytes, size_t n) {
    hash.Update(bytes, n);
    crc = crc32(crc, bytes, static_cast<uInt>(n));
    size += static_cast<int64_t>(n);
  };
  if (entry.method == kStored) {
    take(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  } else if (entry.method == kDeflated) {
    z_stream z{};
    // Negative window bits select raw deflate, the form ZIP entries hold, without the zlib header
    // and checksum that the compact map has.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Refuse(entry, u"zlib cannot start");
    // Frees the inflate state on the way out, also when Refuse throws from inside the loop.
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<uint8_t> out(256 * 1024);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z, Z_NO_FLUSH);
      // Empty data ends here too: with no input and no output inflate returns Z_BUF_ERROR, not
      // Z_OK.
      if (status != Z_OK && status != Z_STREAM_END) Refuse(entry, u"its data does not inflate");
      take(out.data(), out.size() - z.avail_out);
      // Input used up with room left in the buffer means the stream wants bytes that do not exist.
      // A full buffer may just mean that more output is waiting, so the loop goes round again.
      if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)
        Refuse(entry, u"its data ends early");
    }
    if (z.avail_in != 0) Refuse(entry, u"bytes follow its deflated data");
  } else {
    Refuse(entry, u"its method is neither stored nor deflated");
  }
  // The directory's figures are compared because a local header may hold zeros for them when a
  // descriptor follows.
  if (static_cast<uint64_t>(size) != entry.size || crc != entry.crc)
    Refuse(entry, u"its content is not what the directory says (size or CRC-32)");
  return {hash.Finish(), size};
}

// The length of the data descriptor at `at`: 16 with its signature, 12 without; which one is
// told by the CRC-32 it must repeat.
int64_t DescriptorLength(const ListedEntry& entry, std::string_view archive, int64_t at) {
  // Gives nullopt outside the archive. An empty optional equals no number, so a descriptor that is
  // cut off matches neither form and ends in Refuse.
  auto u32 = [&](int64_t offset) -> std::optional<uint32_t> {
    if (offset < 0 || offset + 4 > static_cast<int64_t>(archive.size())) return std::nullopt;
    return zip::GetU32(reinterpret_cast<const uint8_t*>(archive.data() + offset));
  };
  // The last term asks whether the field at 12 lies inside the archive, not what it holds: a size
  // of 0 passes. The signed form goes first; an unsigned descriptor whose CRC-32 equals the
  // signature still reaches the next test, unless its compressed size equals that CRC-32 as well.
  if (u32(at) == zip::ExtLocalSig && u32(at + 4) == entry.crc && u32(at + 12)) return 16;
  if (u32(at) == entry.crc && u32(at + 8)) return 12;
  Refuse(entry, u"its data descriptor is not where its size says");
}

}  // namespace

ArchiveMap MakeArchiveMap(std::vector<uint8_t> bytes) {
  zip::TZXMemoryStream stream(std::move(bytes));
  // A view into the stream's own bytes, so the stream has to live as long as data is used.
  const std::string_view data(reinterpret_cast<const char*>(stream.Data().data()),
                              stream.Data().size());
  const auto size = static_cast<int64_t>(data.size());
  const ArchiveListing listing = ListArchive(stream);
  if (listing.zip64) throw Error(u"A ZIP64 archive cannot be mapped");

  ArchiveMap map;
  map.archiveSize = size;
  map.archiveDigest = release::Sha256Of(data);
  map.directory = {listing.directoryStart, size};
  map.directoryDigest = release::Sha256Of(data.substr(static_cast<size_t>(listing.directoryStart)));
  for (const ListedEntry& listed : listing.entries) {
    if (listed.flag & kEncrypted) Refuse(listed, u"it is encrypted");
    const auto start = static_cast<int64_t>(listed.localOffset);
    // Has to come before Parse, which reads the fixed header from this position.
    if (start + LocalHeaderSize > listing.directoryStart) Refuse(listed, u"no local record");
    const auto local = zip::TZipLocalHeader::Parse(
        reinterpret_cast<const uint8_t*>(data.data() + start));
    // The lengths come from the local header, as its extra field may differ from the central one.
    // A record at 100 with a 30-byte header, a 5-byte name and no extra field has its data at 135.
    const int64_t data_start = start + LocalHeaderSize + local.FileNameLen + local.ExtraLen;
    if (local.HeaderSig != zip::LocalFileHeaderSig ||
        data.substr(static_cast<size_t>(start + LocalHeaderSize), local.FileNameLen) !=
            listed.storedName)
      Refuse(listed, u"its local record does not name it");
    int64_t end = data_start + static_cast<int64_t>(listed.compressedSize);
    // Checked before the data is cut out, since substr throws when its start lies beyond the
    // archive.
    if (end > listing.directoryStart) Refuse(listed, u"its data runs into the directory");
    const Content content = Unpack(listed, data.substr(static_cast<size_t>(data_start),
                                                       listed.compressedSize));
    if (listed.flag & kDescriptorFollows) end += DescriptorLength(listed, data, end);
    // Checked again because the descriptor moved the end: data at 135 with 20 bytes ends at 155,
    // and a 16-byte descriptor makes the record [100, 171).
    if (end > listing.directoryStart) Refuse(listed, u"its record runs into the directory");
    MapEntry entry;
    entry.storedName = listed.storedName;
    entry.record = {start, end};
    entry.recordDigest = release::Sha256Of(data.substr(static_cast<size_t>(start),
                                                       static_cast<size_t>(end - start)));
    entry.size = content.size;
    entry.contentDigest = content.digest;
    map.entries.push_back(std::move(entry));
  }
  // What the reader of maps refuses (overlapping records, a name it cannot hold) is refused
  // here already.
  const ArchiveMapResult check = ParseArchiveMap(FormatArchiveMap(map));
  if (!check.map) throw Error(u"The archive's map would not be taken: " + check.error);
  return map;
}

}  // namespace zorn::update
