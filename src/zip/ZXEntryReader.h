// One central directory record read into memory: its header, raw name, extra field and
// comment, the ZIP64 values, status bits, the decoded (cached) name and its hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zip/ZXTypes.h"
#include "zip/ZipRecords.h"

namespace zorn::zip {

class TZXBody;
class TZXZipDirectory;
class TZXEntryReader;

// Status bits (FStatusBits).
inline constexpr uint32_t zsbSelected = 2;
inline constexpr uint32_t zsbSkipped = 4;
inline constexpr uint32_t zsbDirOnly = 16;
inline constexpr uint32_t zsbIncomplete = 32;
inline constexpr uint32_t zsbDiscard = 64;
inline constexpr uint32_t zsbWithdrawn = 128;
inline constexpr uint32_t zsbHashed = 256;
inline constexpr uint32_t zsbEncShift = 16;  // bits 16 to 18: cached TZXEncodingOpts
inline constexpr uint32_t zsbEncMask = 0x70000;
inline constexpr uint32_t zsbLowName = 0x200000;   // raw name byte below 32 or above 126
inline constexpr uint32_t zsbLowExtra = 0x400000;  // such a byte in the extra field

// Per-selection options; the extract operation derives its own from this.
class TZXSelectArgs {
 public:
  virtual ~TZXSelectArgs() = default;
  virtual bool Accept(const TZXEntryReader&) const { return true; }
  virtual void Assign(const TZXSelectArgs&) {}
  int Cnts = 0;
};

class TZXEntryReader {
 public:
  TZXEntryReader(TZXBody& body, TZXZipDirectory& myFile, int index);

  // Reads one central record at the archive's position: 0, 1 (ZIP64 values taken) or a
  // negative extended code.
  [[nodiscard]] int Read();

  TZXBody& Body() const { return FBody; }
  TZXZipDirectory& MyFile() const { return FMyFile; }
  int Index() const { return FIndex; }  // position in directory order
  TZXEntryReader* Next() const;

  // Header fields, with ZIP64 values where the header holds the escape value.
  uint64_t CompressedSize() const;
  uint64_t UncompressedSize() const;
  uint64_t RelOffLocalHdr() const;
  uint32_t StartOnDisk() const;
  uint16_t CompressionMethod() const { return Header.ComprMethod; }
  uint32_t CRC32() const { return Header.CRC32; }
  uint32_t ModifDateTime() const { return Header.ModifDateTime; }
  uint32_t DateTime() const { return Header.ModifDateTime; }
  bool Encrypted() const { return (Header.Flag & 1) != 0; }
  uint32_t ExtFileAttrib() const { return Header.ExtFileAtt; }
  uint16_t IntFileAttrib() const { return Header.IntFileAtt; }
  uint16_t Flag() const { return Header.Flag; }
  uint16_t VersionMadeBy() const { return Header.VersionMadeBy; }
  uint16_t VersionNeeded() const { return Header.VersionNeeded; }
  uint16_t FileNameLen() const { return Header.FileNameLen; }
  uint16_t ExtraFieldLength() const { return Header.ExtraLen; }
  uint16_t FileCommentLen() const { return Header.FileComLen; }

  // Raw header values and byte strings.
  uint32_t _CompressedSize() const { return Header.ComprSize; }
  uint32_t _UncompressedSize() const { return Header.UncomprSize; }
  uint32_t _RelOffLocalHdr() const { return Header.RelOffLocalHdr; }
  uint16_t _StartOnDisk() const { return Header.DiskStart; }
  std::string_view _FileName() const;
  std::string_view ExtraField() const;
  std::string_view _FileComment() const;
  // The data of an extra sub-field (empty when absent or cut short).
  std::string_view GetExtraData(uint16_t tag) const;

  // Names (ZXEntryNames.cpp).
  TZXEncodingOpts Encoded() const;
  TZXEncodingOpts IsEncoded();  // cached in the status bits
  const std::u16string& FileName();
  std::u16string FileComment();
  const std::u16string& Title() { return FileName(); }
  const std::u16string& HTFileName() { return FileName(); }
  bool IsDirOnly();
  void ClearCachedName();
  uint32_t Hash();
  bool HTIsSame(TZXEntryReader& other);
  bool HTIsSameStr(uint32_t hash, std::u16string_view name);
  int FetchNTFSTimes(TNTFS_Times& times) const;
  // Positions the archive at the entry's first data byte, reading its local header.
  [[nodiscard]] int SeekLocalData(TZipLocalHeader& local, std::string_view centralName);

  // Selection.
  bool Selected() const { return (FStatusBits & (zsbSelected | zsbSkipped)) == zsbSelected; }
  void SetSelected(bool on);
  bool Select(TZXSelects how);  // the state it ends in
  bool StatusBit(uint32_t mask) const { return (FStatusBits & mask) != 0; }

  TZipCentralHeader Header;
  std::string FVariables;  // raw name, extra field and comment, as read
  uint64_t _USize = 0;
  uint64_t _CSize = 0;
  uint64_t _RelOfs = 0;
  uint32_t _DiskStt = 0;
  uint32_t FStatusBits = 0;
  int FExtIndex = -1;
  uint32_t FHash = 0;
  TZXEntryReader* FHTNext = nullptr;
  TZXSelectArgs* FSelectArgs = nullptr;
  std::u16string FXName;

 private:
  std::string_view Part(size_t offset, size_t length) const;
  TZXBody& FBody;
  TZXZipDirectory& FMyFile;
  int FIndex;
  std::u16string FFileName;
  bool FHaveName = false;
};

using TZXEntryBase = TZXEntryReader;

// Name hash and equality of the directory's hash table.
uint32_t HashName(std::u16string_view name);
bool SameName(std::u16string_view a, std::u16string_view b);

}  // namespace zorn::zip
