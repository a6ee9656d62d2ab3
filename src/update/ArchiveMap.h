// The map of an archive (NAME.Zip.map beside NAME.Zip): where every entry's local record lies
// in the archive and what it unpacks to, so that an update fetches only the records whose
// files differ from what is installed. Portable, no system calls. The text form, one record
// per line, each line ended by LF:
//
//   zorn-zipmap 1
//   archive <size> <sha256>
//   directory <start> <end> <sha256>
//   entry <start> <end> <sha256 of the range> <unpacked size> <sha256 of the content> <name>
//   ...
//
// Ranges are byte offsets in the archive, start included, end not. The directory's range is
// the central directory with every end record after it (up to the archive's end); an
// entry's range is its whole local record: header, name, extra field, data and data
// descriptor. Entries follow the central directory's order. Numbers are decimal without
// leading zeros; digests 64 lower-case hex digits. The name is the stored name's bytes as
// the archive holds them, with every byte below 0x21, '%' and 0x7F written as %XX (upper-case
// hex), and the bytes above 0x7F too unless the whole name is well-formed UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "release/ReleaseFormats.h"

namespace zorn::update {

inline constexpr char16_t kMapSuffix[] = u".map";

// Bytes [start, end) of the archive.
struct ByteRange {
  int64_t start = 0;
  int64_t end = 0;
  int64_t Length() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct MapEntry {
  std::string storedName;  // raw bytes of the name as stored
  ByteRange record;        // the local record
  release::Digest recordDigest{};
  int64_t size = 0;  // unpacked
  release::Digest contentDigest{};
  // A folder entry: its stored name ends with a slash.
  bool IsFolder() const { return !storedName.empty() && storedName.back() == '/'; }
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};

struct ArchiveMap {
  int64_t archiveSize = 0;
  release::Digest archiveDigest{};
  ByteRange directory;
  release::Digest directoryDigest{};
  std::vector<MapEntry> entries;
  friend bool operator==(const ArchiveMap&, const ArchiveMap&) = default;
};

struct ArchiveMapResult {
  std::optional<ArchiveMap> map;
  std::u16string error;  // when map is empty: the line and what is wrong with it
};

// Reads a map strictly: only the canonical form above (the one FormatArchiveMap writes) is
// taken, and the ranges must fit: every range inside the archive, the directory running to
// its end, the entries' ranges before the directory and none overlapping another.
ArchiveMapResult ParseArchiveMap(std::string_view text);

// The canonical text of a map.
std::string FormatArchiveMap(const ArchiveMap& map);

// The map as its file holds it: the text form, or for a map whose text is larger than
// kCompactAbove (many entries) the compact form, the header line "zorn-zipmap-z 1" followed
// by the text deflated in the zlib format (RFC 1950). Every field stays; the digests, which
// are most of the text, shrink to about half.
inline constexpr size_t kCompactAbove = 64 * 1024;
std::string EncodeArchiveMap(const ArchiveMap& map);
// Reads a map file in either form: the compact form's text (inflated, at most kMaxMapText
// bytes) is read as strictly as the text form.
inline constexpr size_t kMaxMapText = 16 << 20;
ArchiveMapResult ReadArchiveMap(std::string_view file);

// A stored name in the map's escaped form, and back (nullopt when not canonical).
std::string EscapeStoredName(std::string_view raw);
std::optional<std::string> UnescapeStoredName(std::string_view text);

}  // namespace zorn::update
