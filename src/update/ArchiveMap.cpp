// The map's text form: reading it strictly and writing it.
#include "update/ArchiveMap.h"

#include <algorithm>

#include "base/utf.h"

namespace zorn::update {
namespace {

// Reads and writes a line-based text map of a zip archive: a header, the archive's size and
// digest, the directory's range and digest, then one line for each entry. ParseArchiveMap takes
// the lines in that order through MapReader, which counts them and keeps the first error, and the
// helpers turn fields into checked values. Numbers, digests and names are accepted in one spelling
// only, the one FormatArchiveMap writes. Parsing ends with a check across all entries that no two
// records overlap.
constexpr std::string_view kMagic = "zorn-zipmap";
constexpr std::string_view kVersion = "1";
constexpr int64_t kLocalHeaderSize = 30;  // the fixed part of a local record
constexpr int64_t kEndRecordSize = 22;    // the smallest end of a directory

// The length of the well-formed UTF-8 sequence of two to four bytes at text[i]; 0 if none.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length;
  char32_t value;
  // Leads C0 and C1 could only begin overlong forms, and those above F4 only values beyond
  // U+10FFFF, so they are left out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not well formed, and the test keeps the loop
  // below within the text.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233, which is U+00E9.
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms of two bytes are already excluded by the lead byte. For three bytes, E0 80 80
  // gives 0, below 0x800, and is refused here.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

// Lower-case hex digits are refused, since the escaped form is written with capitals.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DigestHex(const release::Digest& digest) {
  return Utf16ToUtf8(release::DigestText(digest));
}

// A line's fields, split at single blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t blank = line.find(' ', at);
    // Two blanks in a row give an empty field between them, and an empty line gives one empty
    // field, so stray blanks show up in the field count.
    fields.push_back(line.substr(at, blank == std::string_view::npos ? line.npos : blank - at));
    if (blank == std::string_view::npos) return fields;
    at = blank + 1;
  }
}

std::optional<int64_t> Number(std::string_view text) {
  // Eighteen digits always fit in int64_t, so the sum below cannot overflow. "0" is accepted, but
  // "007" is not, which leaves one spelling for each number.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<release::Digest> LowerHexDigest(std::string_view text) {
  const auto digest = release::ParseDigestText(text);
  // The digest is written out again and compared, so a spelling that parses but differs from the
  // written form is refused.
  if (!digest || DigestHex(*digest) != text) return std::nullopt;
  return digest;
}

// Reads the lines one by one, remembering where it is for the error text.
class MapReader {
 public:
  explicit MapReader(std::string_view text) : text_(text) {}

  // The next line's fields when it starts with `kind` and has `count` fields.
  std::optional<std::vector<std::string_view>> Next(std::string_view kind, size_t count) {
    // The count goes up before any test, so an error names the line that was expected, even when
    // the text has already ended.
    ++line_;
    if (text_.empty()) return Fail(u"the map ends early");
    const size_t end = text_.find('\n');
    if (end == std::string_view::npos) return Fail(u"the last line has no line end");
    const std::string_view line = text_.substr(0, end);
    // The line's view stays valid after this, because only the reader's window moves and the text
    // itself is the caller's.
    text_.remove_prefix(end + 1);
    auto fields = Fields(line);
    if (fields.size() != count || fields[0] != kind)
      return Fail(u"not \"" + U16(kind) + u"\" with " + U16(std::to_string(count - 1)) +
                  u" fields");
    return fields;
  }
  bool AtEnd() const { return text_.empty(); }
  std::u16string Where() const { return u"line " + U16(std::to_string(line_)); }
  std::nullopt_t Fail(const std::u16string& what) {
    // Only the first error is kept, so a later and more general failure does not hide the cause.
    // The nullopt returned lets callers of any optional type return the call directly.
    if (error_.empty()) error_ = Where() + u": " + what;
    return std::nullopt;
  }
  const std::u16string& Error() const { return error_; }

 private:
  std::string_view text_;
  size_t line_ = 0;
  std::u16string error_;
};

// The range of fields[first] and fields[first + 1]: start below end, end within the archive.
std::optional<ByteRange> RangeOf(MapReader& reader, const std::vector<std::string_view>& fields,
                                 size_t first, int64_t archive_size) {
  const auto start = Number(fields[first]);
  const auto end = Number(fields[first + 1]);
  if (!start || !end) return reader.Fail(u"a range is not two decimal numbers");
  // The end is exclusive: it may equal the limit, while an empty range such as 50 to 50 is
  // refused.
  if (*start >= *end || *end > archive_size)
    return reader.Fail(u"the range " + U16(std::string(fields[first])) + u"-" +
                       U16(std::string(fields[first + 1])) + u" is not inside the archive");
  return ByteRange{*start, *end};
}

std::optional<release::Digest> DigestOf(MapReader& reader, std::string_view text) {
  auto digest = LowerHexDigest(text);
  if (!digest) return reader.Fail(u"a digest is not 64 lower-case hex digits");
  return digest;
}

std::optional<MapEntry> EntryOf(MapReader& reader, const std::vector<std::string_view>& fields,
                                const ByteRange& directory) {
  MapEntry entry;
  // The limit is the directory's start and not the archive's size, so a record cannot reach into
  // the directory.
  const auto record = RangeOf(reader, fields, 1, directory.start);
  if (!record) return std::nullopt;
  const auto record_digest = DigestOf(reader, fields[3]);
  if (!record_digest) return std::nullopt;
  const auto size = Number(fields[4]);
  if (!size) return reader.Fail(u"the unpacked size is not a decimal number");
  const auto content_digest = DigestOf(reader, fields[5]);
  if (!content_digest) return std::nullopt;
  auto name = UnescapeStoredName(fields[6]);
  if (!name || name->empty()) return reader.Fail(u"the name is not in the map's escaped form");
  entry.storedName = std::move(*name);
  entry.record = *record;
  entry.recordDigest = *record_digest;
  entry.size = *size;
  entry.contentDigest = *content_digest;
  // A name of 9 bytes needs a range of at least 30 + 9 = 39 bytes. The length is that of the raw
  // name, not of its escaped text.
  if (record->Length() < kLocalHeaderSize + static_cast<int64_t>(entry.storedName.size()))
    return reader.Fail(u"the range is too short for a local record of this name");
  if (entry.IsFolder() && entry.size != 0) return reader.Fail(u"a folder with content");
  return entry;
}

}  // namespace

// The whole name is checked as UTF-8 first, since that decides how all its bytes from 0x80 up are
// written. In valid UTF-8 they stay plain; one malformed sequence makes each of them an escape, so
// a lone byte E9 becomes %E9.
std::string EscapeStoredName(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool utf8 = true;
  for (size_t i = 0; utf8 && i < raw.size();) {
    const size_t n = static_cast<unsigned char>(raw[i]) < 0x80 ? 1 : Utf8SequenceAt(raw, i);
    utf8 = n > 0;
    i += n;
  }
  std::string out;
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Blanks and line ends must be escaped because they separate fields and lines, and "%" because
    // it starts an escape: "a b%" becomes "a%20b%25".
    if ((b > 0x20 && b < 0x7F && b != '%') || (b >= 0x80 && utf8)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> UnescapeStoredName(std::string_view text) {
  std::string raw;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      raw.push_back(text[i]);
      continue;
    }
    // An escape needs the "%" and two digits, so fewer than three bytes left means it is cut
    // short.
    if (text.size() - i < 3) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    raw.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step passes the "%".
    i += 2;
  }
  // One form only: what needs no escape is written plainly, and the other way round.
  if (EscapeStoredName(raw) != text) return std::nullopt;
  return raw;
}

ArchiveMapResult ParseArchiveMap(std::string_view text) {
  MapReader reader(text);
  // The reader is captured by reference, so each call returns the error recorded by then.
  auto fail = [&reader] { return ArchiveMapResult{std::nullopt, reader.Error()}; };
  const auto header = reader.Next(kMagic, 2);
  if (!header) return fail();
  if ((*header)[1] != kVersion) {
    reader.Fail(u"not a map of this version");
    return fail();
  }

  ArchiveMap map;
  const auto archive = reader.Next("archive", 3);
  if (!archive) return fail();
  const auto size = Number((*archive)[1]);
  // The digest is read before the size is judged. If both are wrong, the digest's error is
  // recorded first and is the one reported.
  const auto archive_digest = DigestOf(reader, (*archive)[2]);
  if (!size || *size < kEndRecordSize) {
    reader.Fail(u"the archive's size is not a number of at least 22");
    return fail();
  }
  if (!archive_digest) return fail();
  map.archiveSize = *size;
  map.archiveDigest = *archive_digest;

  const auto directory = reader.Next("directory", 4);
  if (!directory) return fail();
  const auto range = RangeOf(reader, *directory, 1, map.archiveSize);
  if (!range) return fail();
  // The directory's range includes the end records, so it must finish exactly where the archive
  // does and hold at least the smallest end record.
  if (range->end != map.archiveSize || range->Length() < kEndRecordSize) {
    reader.Fail(u"the directory does not run to the archive's end");
    return fail();
  }
  const auto directory_digest = DigestOf(reader, (*directory)[3]);
  if (!directory_digest) return fail();
  map.directory = *range;
  map.directoryDigest = *directory_digest;

  // A map without entry lines is accepted, as for an archive with nothing in it.
  while (!reader.AtEnd()) {
    const auto fields = reader.Next("entry", 7);
    if (!fields) return fail();
    auto entry = EntryOf(reader, *fields, map.directory);
    if (!entry) return fail();
    map.entries.push_back(std::move(*entry));
  }

  // The ranges are sorted in a copy, so the map's entries keep the order of their lines.
  std::vector<ByteRange> records;
  for (const auto& entry : map.entries) records.push_back(entry.record);
  std::sort(records.begin(), records.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  for (size_t i = 1; i < records.size(); ++i) {
    // Once sorted by start, comparing neighbours is enough to find an overlap. Records 0-50 and
    // 50-90 may touch, and gaps between records are allowed.
    if (records[i].start < records[i - 1].end)
      return {std::nullopt, u"the local records at " + U16(std::to_string(records[i - 1].start)) +
                                u" and " + U16(std::to_string(records[i].start)) + u" overlap"};
  }
  return {std::move(map), {}};
}

// Writes the lines in the order the parser expects. The last one also ends in a line end, without
// which the parser refuses it, and the name comes last in its escaped form, so it cannot add
// fields.
std::string FormatArchiveMap(const ArchiveMap& map) {
  auto number = [](int64_t value) { return std::to_string(value); };
  std::string text = std::string(kMagic) + " " + std::string(kVersion) + "\n";
  text += "archive " + number(map.archiveSize) + " " + DigestHex(map.archiveDigest) + "\n";
  text += "directory " + number(map.directory.start) + " " + number(map.directory.end) + " " +
          DigestHex(map.directoryDigest) + "\n";
  for (const auto& e : map.entries) {
    text += "entry " + number(e.record.start) + " " + number(e.record.end) + " " +
            DigestHex(e.recordDigest) + " " + number(e.size) + " " + DigestHex(e.contentDigest) +
            " " + EscapeStoredName(e.storedName) + "\n";
  }
  return text;
}

}  // namespace zorn::update
