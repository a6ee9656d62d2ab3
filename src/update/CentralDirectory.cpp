// Reading a fetched central directory and writing a local archive's.
#include "update/CentralDirectory.h"

#include "base/utf.h"
#include "zip/ZipRecords.h"

namespace zorn::update {
namespace {

using zip::CentralHeaderSize;
using zip::EOCSize;
using zip::GetU16;
using zip::GetU32;
using zip::MAX_UNSIGNED;
using zip::MAX_WORD;

// Offsets in a central record and in the end record.
constexpr size_t kRecordCompressed = 20;
constexpr size_t kRecordSize = 24;
constexpr size_t kRecordNameLength = 28;
constexpr size_t kRecordExtraLength = 30;
constexpr size_t kRecordCommentLength = 32;
constexpr size_t kRecordDisk = 34;
constexpr size_t kRecordLocalOffset = 42;
constexpr size_t kEndThisDisk = 4;
constexpr size_t kEndDirectoryDisk = 6;
constexpr size_t kEndEntriesHere = 8;
constexpr size_t kEndEntries = 10;
constexpr size_t kEndDirectorySize = 12;
constexpr size_t kEndDirectoryOffset = 16;
constexpr size_t kEndCommentLength = 20;

// Does no bounds check; callers compare the remaining size first.
const uint8_t* At(std::string_view bytes, size_t at) {
  return reinterpret_cast<const uint8_t*>(bytes.data() + at);
}

// Overwrites two bytes in place, low byte first as ZIP stores numbers: 0x0102 becomes 02 01. The
// string must already reach past at + 1.
void PutU16(std::string& out, size_t at, uint16_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

CentralDirectoryResult Refused(std::u16string problem) { return {std::nullopt, std::move(problem)}; }

}  // namespace

// Walks the central records for as long as their signature matches, then requires the end record
// right there. The stored names in the result are views into bytes, so the caller must keep those
// bytes alive and unchanged.
CentralDirectoryResult ReadCentralDirectory(std::string_view bytes, int64_t start) {
  CentralDirectory directory;
  size_t at = 0;
  // The subtraction cannot wrap: at grows by a record's length after that length was found to fit
  // in what remains.
  while (bytes.size() - at >= 4 && GetU32(At(bytes, at)) == zip::CentralFileHeaderSig) {
    if (bytes.size() - at < CentralHeaderSize) return Refused(u"a central record is cut short");
    const uint8_t* record = At(bytes, at);
    const size_t name_length = GetU16(record + kRecordNameLength);
    // A record with a 5-byte name and neither extra field nor comment takes 46 + 5 = 51 bytes.
    const size_t length = CentralHeaderSize + name_length + GetU16(record + kRecordExtraLength) +
                          GetU16(record + kRecordCommentLength);
    if (bytes.size() - at < length) return Refused(u"a central record is cut short");
    // These all-ones values mean that the real number stands in a ZIP64 extra field, which is not
    // read here.
    if (GetU32(record + kRecordCompressed) == MAX_UNSIGNED ||
        GetU32(record + kRecordSize) == MAX_UNSIGNED ||
        GetU32(record + kRecordLocalOffset) == MAX_UNSIGNED ||
        GetU16(record + kRecordDisk) == MAX_WORD)
      return Refused(u"the archive holds ZIP64 values");
    // The ZIP64 marker was sorted out above, so a value other than 0 is a real disk number.
    if (GetU16(record + kRecordDisk) != 0) return Refused(u"the archive has several parts");
    directory.records.push_back(
        {at, length, bytes.substr(at + CentralHeaderSize, name_length), GetU32(record + kRecordLocalOffset)});
    at += length;
  }
  directory.endAt = at;
  // Tested apart from the missing end record so that a ZIP64 archive gets its own reason.
  if (bytes.size() - at >= 4 && GetU32(At(bytes, at)) == zip::EOC64Sig)
    return Refused(u"the archive has ZIP64 end records");
  // The size test must come first: the fields below are read from the fixed part of the end
  // record.
  if (bytes.size() - at < EOCSize || GetU32(At(bytes, at)) != zip::EndCentralDirSig)
    return Refused(u"no end record follows the central records");
  const uint8_t* end = At(bytes, at);
  const size_t count = directory.records.size();
  if (GetU16(end + kEndThisDisk) != 0 || GetU16(end + kEndDirectoryDisk) != 0)
    return Refused(u"the archive has several parts");
  // Goes before the comparison of counts so that markers are reported as ZIP64. An archive of
  // exactly 65535 entries is refused with them.
  if (GetU16(end + kEndEntries) == MAX_WORD || GetU32(end + kEndDirectorySize) == MAX_UNSIGNED ||
      GetU32(end + kEndDirectoryOffset) == MAX_UNSIGNED)
    return Refused(u"the archive holds ZIP64 values");
  // The walk began at offset 0 of bytes, so at is also the size of the central records. Two
  // records of 51 bytes need a size field of 102 and both counts at 2.
  if (GetU16(end + kEndEntriesHere) != count || GetU16(end + kEndEntries) != count ||
      GetU32(end + kEndDirectorySize) != at || GetU32(end + kEndDirectoryOffset) != start)
    return Refused(u"the end record does not describe the directory");
  // The comment must fill the rest exactly; a byte too many or too few is refused.
  if (bytes.size() - at - EOCSize != GetU16(end + kEndCommentLength))
    return Refused(u"bytes follow the archive's comment");
  return {std::move(directory), {}};
}

// Needs the same bytes that the directory was read from, and indexes that lie within its records,
// as neither is checked.
std::string RewrittenDirectory(std::string_view bytes, const CentralDirectory& directory,
                               const std::vector<KeptRecord>& kept, uint32_t directoryOffset) {
  std::string out;
  for (const KeptRecord& k : kept) {
    const CentralRecord& record = directory.records[k.index];
    // Taken before the append, so it marks where this copy starts and the new offset lands in the
    // copy's own field.
    const size_t at = out.size();
    out.append(bytes.substr(record.at, record.length));
    PutU32(out, at + kRecordLocalOffset, k.localOffset);
  }
  // Measured before the end record is appended: the same number is the size of the kept records
  // and the position of the end record.
  const auto size = static_cast<uint32_t>(out.size());
  const size_t end = out.size();
  out.append(bytes.substr(directory.endAt));
  // Four fields are patched; the disk numbers were found to be 0 on reading, and the comment's
  // length still fits the comment copied with it.
  PutU16(out, end + kEndEntriesHere, static_cast<uint16_t>(kept.size()));
  PutU16(out, end + kEndEntries, static_cast<uint16_t>(kept.size()));
  PutU32(out, end + kEndDirectorySize, size);
  PutU32(out, end + kEndDirectoryOffset, directoryOffset);
  return out;
}

}  // namespace zorn::update
