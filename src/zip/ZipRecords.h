// ZIP record layouts (PKWARE APPNOTE) with their signatures and byte counts, and one
// little-endian cursor over a byte buffer for reading their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorn::zip {

inline constexpr uint32_t EndCentralDirSig = 0x06054B50;
inline constexpr uint32_t EOC64LocatorSig = 0x07064B50;
inline constexpr uint32_t EOC64Sig = 0x06064B50;
inline constexpr uint32_t CentralFileHeaderSig = 0x02014B50;
inline constexpr uint32_t LocalFileHeaderSig = 0x04034B50;
inline constexpr uint32_t ExtLocalSig = 0x08074B50;  // data descriptor; split-archive marker

inline constexpr int EOCSize = 22;  // + comment
inline constexpr int MaxCommentLen = 65535;
inline constexpr int EOCSearchSize = EOCSize + MaxCommentLen;  // 65,557
inline constexpr int EOC64LocatorSize = 20;
inline constexpr int EOC64ReadSize = 56;      // the part of the ZIP64 end record we read
inline constexpr int CentralHeaderSize = 46;  // + name + extra + comment
inline constexpr int LocalHeaderSize = 30;    // + name + extra
inline constexpr int CryptHeaderSize = 12;

// Extra-field tags the reader interprets.
inline constexpr uint16_t Zip64_data_tag = 0x0001;
inline constexpr uint16_t NTFS_data_tag = 0x000A;
inline constexpr uint16_t UPath_Data_Tag = 0x7075;
inline constexpr uint16_t UCmnt_Data_Tag = 0x6375;

inline constexpr uint16_t MAX_WORD = 0xFFFF;
inline constexpr uint32_t MAX_UNSIGNED = 0xFFFFFFFF;

// Little-endian reads from a byte buffer; reading past the end gives zeros.
class LECursor {
 public:
  LECursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  uint64_t U64() { return Take(8); }
  void Skip(size_t n) { pos_ = pos_ + n > n_ ? n_ : pos_ + n; }
  size_t Pos() const { return pos_; }
  size_t Left() const { return n_ - pos_; }

 private:
  uint64_t Take(size_t w) {
    uint64_t v = 0;
    for (size_t i = 0; i < w; ++i) {
      if (pos_ < n_) v |= uint64_t{p_[pos_]} << (8 * i);
      ++pos_;
    }
    if (pos_ > n_) pos_ = n_;
    return v;
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Central directory header, as read (46 bytes).
struct TZipCentralHeader {
  uint32_t HeaderSig = 0;       // 0  0x02014B50
  uint16_t VersionMadeBy = 0;   // 4  low: version x 10, high: host system
  uint16_t VersionNeeded = 0;   // 6
  uint16_t Flag = 0;            // 8  bit 0 encrypted, bit 3 data descriptor, bit 11 UTF-8
  uint16_t ComprMethod = 0;     // 10
  uint32_t ModifDateTime = 0;   // 12 DOS time low, DOS date high (local time)
  uint32_t CRC32 = 0;           // 16
  uint32_t ComprSize = 0;       // 20
  uint32_t UncomprSize = 0;     // 24
  uint16_t FileNameLen = 0;     // 28
  uint16_t ExtraLen = 0;        // 30
  uint16_t FileComLen = 0;      // 32
  uint16_t DiskStart = 0;       // 34
  uint16_t IntFileAtt = 0;      // 36
  uint32_t ExtFileAtt = 0;      // 38
  uint32_t RelOffLocalHdr = 0;  // 42

  static TZipCentralHeader Parse(const uint8_t* p) {
    LECursor c(p, CentralHeaderSize);
    TZipCentralHeader h;
    h.HeaderSig = c.U32();
    h.VersionMadeBy = c.U16();
    h.VersionNeeded = c.U16();
    h.Flag = c.U16();
    h.ComprMethod = c.U16();
    h.ModifDateTime = c.U32();
    h.CRC32 = c.U32();
    h.ComprSize = c.U32();
    h.UncomprSize = c.U32();
    h.FileNameLen = c.U16();
    h.ExtraLen = c.U16();
    h.FileComLen = c.U16();
    h.DiskStart = c.U16();
    h.IntFileAtt = c.U16();
    h.ExtFileAtt = c.U32();
    h.RelOffLocalHdr = c.U32();
    return h;
  }
};

// Local file header (30 bytes).
struct TZipLocalHeader {
  uint32_t HeaderSig = 0;      // 0  0x04034B50
  uint16_t VersionNeeded = 0;  // 4
  uint16_t Flag = 0;           // 6
  uint16_t ComprMethod = 0;    // 8
  uint32_t ModifDateTime = 0;  // 10
  uint32_t CRC32 = 0;          // 14
  uint32_t ComprSize = 0;      // 18
  uint32_t UncomprSize = 0;    // 22
  uint16_t FileNameLen = 0;    // 26
  uint16_t ExtraLen = 0;       // 28

  static TZipLocalHeader Parse(const uint8_t* p) {
    LECursor c(p, LocalHeaderSize);
    TZipLocalHeader h;
    h.HeaderSig = c.U32();
    h.VersionNeeded = c.U16();
    h.Flag = c.U16();
    h.ComprMethod = c.U16();
    h.ModifDateTime = c.U32();
    h.CRC32 = c.U32();
    h.ComprSize = c.U32();
    h.UncomprSize = c.U32();
    h.FileNameLen = c.U16();
    h.ExtraLen = c.U16();
    return h;
  }
};

// NTFS times from extra field 0x000A, attribute 1: three FILETIME values.
struct TNTFS_Times {
  uint64_t MTime = 0;
  uint64_t ATime = 0;
  uint64_t CTime = 0;
};

}  // namespace zorn::zip
