// Reading a central record, its ZIP64 values and extra sub-fields, NTFS times, selection.
#include "zip/ZXEntryReader.h"

#include "zip/ZXBody.h"
#include "zip/ZXZipDirectory.h"

namespace zorn::zip {
namespace {

// Parses one central directory record at the archive's position and answers questions about it
// from memory. Read fills Header, then FVariables, which holds name, extra field and comment back
// to back; the accessors cut views out of that string, so a view lasts only until the string
// changes. ZIP64 values and NTFS times come from sub-fields that GetExtraData finds. The size,
// offset and disk getters turn to the ZIP64 value just where the header holds the escape value.
constexpr int ZX_UNIT = 4;

bool OutsidePrintable(unsigned char c) { return c < 32 || c > 126; }

}  // namespace

TZXEntryReader::TZXEntryReader(TZXBody& body, TZXZipDirectory& myFile, int index)
    : FBody(body), FMyFile(myFile), FIndex(index) {}

TZXEntryReader* TZXEntryReader::Next() const {
  const size_t n = static_cast<size_t>(FIndex) + 1;
  return n < FMyFile.FEntries.size() ? FMyFile.FEntries[n].get() : nullptr;
}

int TZXEntryReader::Read() {
  if (!FMyFile.IsOpen()) return -ZS_UnknownError;
  // Assigning, not or-ing, drops a selection and cached encoding left from an earlier read.
  FStatusBits = zsbIncomplete;
  uint8_t raw[CentralHeaderSize];
  if (FMyFile.Read(raw, CentralHeaderSize) != CentralHeaderSize) return ZX_ERR(ZS_CEHBadRead);
  Header = TZipCentralHeader::Parse(raw);
  if (Header.HeaderSig != CentralFileHeaderSig) return ZX_ERR(ZS_CEHWrongSig);
  const int64_t varLen = int64_t{Header.FileNameLen} + Header.ExtraLen + Header.FileComLen;
  FVariables.resize(static_cast<size_t>(varLen));
  const int64_t got = varLen ? FMyFile.Read(FVariables.data(), varLen) : 0;
  if (got != varLen) {
    FVariables.resize(static_cast<size_t>(got > 0 ? got : 0));  // only what was read
    FBody.Inform(u"Error reading variable fields");
    return ZX_ERR(ZS_CEHBadRead);
  }
  FStatusBits &= ~zsbIncomplete;
  const std::string_view name = _FileName();
  for (char c : name) {
    if (OutsidePrintable(static_cast<unsigned char>(c))) {
      FStatusBits |= zsbLowName;
      break;
    }
  }
  const std::string_view extra = ExtraField();
  for (size_t i = 0; i + 1 < extra.size(); ++i) {
    if (OutsidePrintable(static_cast<unsigned char>(extra[i]))) {
      FStatusBits |= zsbLowExtra;
      break;
    }
  }
  if (!name.empty() && name.back() == '/') FStatusBits |= zsbDirOnly;

  if ((Header.VersionNeeded & 0xFF) < 45) return 0;
  const std::string_view z64 = GetExtraData(Zip64_data_tag);
  // A null pointer means no usable sub-field, which is no error. One present without data has a
  // non-null pointer and goes on, to fail below if a header field needs a value.
  if (z64.data() == nullptr) return 0;
  LECursor c(reinterpret_cast<const uint8_t*>(z64.data()), z64.size());
  auto take = [&](size_t width, auto& field) {
    if (c.Left() < width) return false;
    field = width == 8 ? c.U64() : c.U32();
    return true;
  };
  // Only escaped header fields have a value here, in this fixed order. With just ComprSize
  // escaped, the first 8 bytes go to _CSize and _USize is left alone.
  if (Header.UncomprSize == MAX_UNSIGNED && !take(8, _USize)) return ZX_ERR(ZS_Zip64FieldError);
  if (Header.ComprSize == MAX_UNSIGNED && !take(8, _CSize)) return ZX_ERR(ZS_Zip64FieldError);
  if (Header.RelOffLocalHdr == MAX_UNSIGNED && !take(8, _RelOfs)) return ZX_ERR(ZS_Zip64FieldError);
  if (Header.DiskStart == MAX_WORD && !take(4, _DiskStt)) return ZX_ERR(ZS_Zip64FieldError);
  return 1;
}

uint64_t TZXEntryReader::CompressedSize() const {
  return Header.ComprSize == MAX_UNSIGNED ? _CSize : Header.ComprSize;
}

uint64_t TZXEntryReader::UncompressedSize() const {
  return Header.UncomprSize == MAX_UNSIGNED ? _USize : Header.UncomprSize;
}

uint64_t TZXEntryReader::RelOffLocalHdr() const {
  return Header.RelOffLocalHdr == MAX_UNSIGNED ? _RelOfs : Header.RelOffLocalHdr;
}

uint32_t TZXEntryReader::StartOnDisk() const {
  return Header.DiskStart == MAX_WORD ? _DiskStt : Header.DiskStart;
}

// A record that was not read completely holds fewer bytes than its header states.
std::string_view TZXEntryReader::Part(size_t offset, size_t length) const {
  const std::string_view all(FVariables);
  // substr throws for an offset beyond the end, but merely trims a length. With 15 bytes held, a
  // 10-byte name and a 20-byte extra field, the extra field gives 5 bytes and the comment none.
  if (offset >= all.size()) return all.substr(all.size());
  return all.substr(offset, length);
}

std::string_view TZXEntryReader::_FileName() const { return Part(0, Header.FileNameLen); }

std::string_view TZXEntryReader::ExtraField() const {
  return Part(Header.FileNameLen, Header.ExtraLen);
}

std::string_view TZXEntryReader::_FileComment() const {
  return Part(size_t{Header.FileNameLen} + Header.ExtraLen, Header.FileComLen);
}

std::string_view TZXEntryReader::GetExtraData(uint16_t tag) const {
  const std::string_view extra = ExtraField();
  const auto* p = reinterpret_cast<const uint8_t*>(extra.data());
  size_t pos = 0;
  // Tag and size take 2 bytes each before the data, so a sub-field of size 8 at position 0 puts
  // the next at 12. The first match decides, even when cut short.
  while (pos + 4 <= extra.size()) {
    const uint16_t t = GetU16(p + pos);
    const uint16_t size = GetU16(p + pos + 2);
    if (t == tag) {
      if (pos + 4 + size > extra.size()) return {};
      return extra.substr(pos + 4, size);
    }
    pos += 4 + size;
  }
  return {};
}

int TZXEntryReader::FetchNTFSTimes(TNTFS_Times& times) const {
  // The least that can hold the times: 4 bytes of sub-field header, 4 reserved, 4 of attribute tag
  // and size, and 24 for three 8-byte times.
  if (ExtraField().size() < 36) return 0;
  const std::string_view data = GetExtraData(NTFS_data_tag);
  if (data.size() <= 27) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t pos = 4;  // reserved
  while (pos + 4 <= data.size()) {
    const uint16_t tag = GetU16(p + pos);
    const uint16_t size = GetU16(p + pos + 2);
    if (tag == 1) {
      if (size != 24 || pos + 4 + size > data.size()) return 0;
      LECursor c(p + pos + 4, 24);
      times.MTime = c.U64();
      times.ATime = c.U64();
      times.CTime = c.U64();
      return 1;
    }
    pos += 4 + size;
  }
  return 0;
}

void TZXEntryReader::SetSelected(bool on) {
  if (on) {
    FStatusBits |= zsbSelected;
  } else {
    FStatusBits &= ~zsbSelected;
    FSelectArgs = nullptr;
  }
}

bool TZXEntryReader::Select(TZXSelects how) {
  switch (how) {
    case ZzsClear: SetSelected(false); break;
    case ZzsSet: SetSelected(true); break;
    case ZzsToggle: SetSelected(!StatusBit(zsbSelected)); break;
  }
  // Tests the selected bit alone: an entry also marked skipped gives true here but false from
  // Selected().
  return StatusBit(zsbSelected);
}

}  // namespace zorn::zip
