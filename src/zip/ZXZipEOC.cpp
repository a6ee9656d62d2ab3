// End-of-central-directory search, ZIP64 end records and the first-bytes check.
#include "zip/ZXZipEOC.h"

#include <vector>

#include "zip/ZXBody.h"
#include "zip/ZipRecords.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 3;

}  // namespace

// Returns warning bits from 0 to 3, or a negative error with the file closed. Bit 1 marks a
// comment or file length that does not fit, bit 2 a directory that does not. An EXZError becomes
// its code; other exceptions pass on after the close.
int TZXZipEOC::OpenEOC(const std::u16string& name, bool eocOnly) {
  if (!IsOpen()) File_Open(name, ZX_ReadMode);
  if (!IsOpen()) {
    if (FExtStream || port::FileExists(name)) return ZX_PREP(FBody, ZS_FileOpen, name);
    return ZX_ERR(ZS_NoInFile);
  }
  try {
    int r = EndRecordSearch();
    if (r >= 64 && !eocOnly) r = Zip64Step(r);
    int warnings = 0;
    // Drops the 64 that only asks for the ZIP64 step.
    if (r > 0) warnings = r & 3;
    if (r >= 0) r = FirstBytesCheck();
    if (r >= 0) return warnings;
    File_Close();
    return r;
  } catch (const EZXError& e) {
    File_Close();
    return e.ExtErr();
  } catch (...) {
    File_Close();
    throw;
  }
}

int TZXZipEOC::EndRecordSearch() {
  FCentralDiskNo = 0;
  FCentralEntries = FTotalEntries = 0;
  FCentralOffset = FCentralSize = FEOCOffset = 0;
  FDiskNr = 0;
  FTotalDisks = 0;
  FZipComment.clear();
  FMultiDisk = false;
  FOffsetDelta = 0;

  // Fails for a file shorter than the end record, which therefore cannot be an archive.
  const int64_t endPos = Seek(-EOCSize, 2);
  if (endPos < 0) return ZX_ERR(ZS_NoValidZip);
  FFile_Size = endPos + EOCSize;
  uint8_t rec[EOCSize];
  if (Read(rec, EOCSize) != EOCSize) return ZX_ERR(ZS_EOCBadRead);

  int result;
  const uint8_t* eoc;
  std::vector<uint8_t> window;
  if (GetU32(rec) == EndCentralDirSig) {
    FEOCOffset = FFile_Size - EOCSize;
    result = 8;
    eoc = rec;
    if (GetU16(rec + 20) != 0) result = 1;  // a comment would lie past the end of the file
  } else {
    const int64_t L = FFile_Size < EOCSearchSize ? FFile_Size : EOCSearchSize;
    if (Seek(-L, 2) < 0) return ZX_ERR(ZS_FailedSeek);
    window.resize(static_cast<size_t>(L));
    if (Read(window.data(), L) != L) return ZX_ERR(ZS_EOCBadRead);
    // Starts one byte before the position already tested and goes backwards, so the signature
    // nearest the end wins.
    int64_t i = L - EOCSize - 1;
    while (i >= 0 && GetU32(window.data() + i) != EndCentralDirSig) --i;
    if (i < 0) return ZX_ERR(ZS_NoValidZip);
    eoc = window.data() + i;
    FEOCOffset = FFile_Size - (L - i);
    const int64_t stated = GetU16(eoc + 20);
    const int64_t present = L - i - EOCSize;
    // A cut-off comment is taken only as far as the file goes.
    FZipComment.assign(reinterpret_cast<const char*>(eoc + EOCSize),
                       static_cast<size_t>(stated < present ? stated : present));
    result = 8;
    if (i + EOCSize + stated < L) {  // trailing bytes after the comment
      // In a 100-byte window with the record at 60 and a 10-byte comment, the archive ends at 92,
      // so 8 bytes are taken off the size. FEOCOffset was set from the full size before this.
      FFile_Size -= L - (i + EOCSize + stated);
      result = 1;
    }
  }
  LECursor c(eoc + 4, EOCSize - 4);
  const uint16_t thisDisk = c.U16();
  const uint16_t centralDisk = c.U16();
  const uint16_t entriesHere = c.U16();
  const uint16_t entriesTotal = c.U16();
  const uint32_t size = c.U32();
  const uint32_t offset = c.U32();
  FDiskNr = thisDisk;
  FTotalDisks = thisDisk + 1;
  FCentralDiskNo = centralDisk;
  FCentralEntries = entriesHere;
  FTotalEntries = entriesTotal;
  FCentralSize = size;
  FCentralOffset = offset;
  result &= 3;
  // A field at its largest value means that the real number is in the ZIP64 record.
  if (entriesTotal == MAX_WORD || offset == MAX_UNSIGNED || entriesHere == MAX_WORD ||
      size == MAX_UNSIGNED || thisDisk == MAX_WORD || centralDisk == MAX_WORD) {
    result += 64;
  }
  return result;
}

// Without a matching locator right before the end record, only the size and offset checks at the
// end apply. OpenEOC calls this only for a result of 64 or more and not for eocOnly, so otherwise
// FOffsetDelta stays 0.
int TZXZipEOC::Zip64Step(int r) {
  const int64_t locPos = FEOCOffset - EOC64LocatorSize;
  if (locPos < 0) return r;
  if (Seek(locPos, 0) < 0) return ZX_ERR(ZS_FailedSeek);
  uint8_t loc[EOC64LocatorSize];
  if (Read(loc, EOC64LocatorSize) != EOC64LocatorSize) return ZX_ERR(ZS_EOCBadRead);
  LECursor lc(loc, EOC64LocatorSize);
  const uint32_t sig = lc.U32();
  const uint32_t recordDisk = lc.U32();
  const uint64_t recordOffset = lc.U64();
  const uint32_t totalDisks = lc.U32();
  int64_t reference = FEOCOffset;
  if (sig == EOC64LocatorSig && (FDiskNr != MAX_WORD || totalDisks >= MAX_WORD)) {
    FZ64 = true;
    FTotalDisks = static_cast<int>(totalDisks);
    FDiskNr = FTotalDisks - 1;
    // The ZIP64 end record has to be on the last part.
    if (static_cast<uint32_t>(FDiskNr) != recordDisk) return ZX_ERR(ZS_EOCBadRead);
    if (recordOffset > INT64_MAX || Seek(static_cast<int64_t>(recordOffset), 0) < 0) {
      return ZX_ERR(ZS_FailedSeek);
    }
    uint8_t rec[EOC64ReadSize];
    if (Read(rec, EOC64ReadSize) != EOC64ReadSize) return ZX_ERR(ZS_EOCBadRead);
    LECursor c(rec, EOC64ReadSize);
    if (c.U32() == EOC64Sig) {
      const uint64_t recSize = c.U64();
      const uint16_t madeBy = c.U16();
      FVersionNeeded = c.U16();
      // The record's size field leaves out its own 8 bytes and the 4-byte signature, so 44 stands
      // for the smallest record of 56 bytes.
      if ((FVersionNeeded & 0xFF) > 45 || recSize < 44) return ZX_ERR(ZS_Unsupported);
      reference = static_cast<int64_t>(recordOffset);
      FVersionMadeBy = madeBy;
      FZ64VSize = static_cast<int64_t>(recSize + 12);
      c.U32();  // number of this disk
      const uint32_t centralDisk = c.U32();
      const uint64_t entriesHere = c.U64();
      const uint64_t entriesTotal = c.U64();
      const uint64_t size = c.U64();
      const uint64_t offset = c.U64();
      // An oversized value becomes the largest signed one instead of turning negative, so the size
      // comparison below still catches it.
      auto clamp = [](uint64_t v) { return static_cast<int64_t>(v > INT64_MAX ? INT64_MAX : v); };
      // Only fields holding the marker are replaced; the others keep their value from the plain
      // end record.
      if (FCentralDiskNo == MAX_WORD) FCentralDiskNo = static_cast<int>(centralDisk), FZ64 = true;
      if (FCentralEntries == MAX_WORD) FCentralEntries = clamp(entriesHere), FZ64 = true;
      if (FTotalEntries == MAX_WORD) FTotalEntries = clamp(entriesTotal), FZ64 = true;
      if (FCentralSize == MAX_UNSIGNED) FCentralSize = clamp(size), FZ64 = true;
      if (FCentralOffset == MAX_UNSIGNED) FCentralOffset = clamp(offset), FZ64 = true;
    }
  }
  // A directory size or offset past the archive's end is a structure error, found before
  // any arithmetic: ZIP64 values may lie near the 64-bit limit.
  if (FCentralSize > FFile_Size || FCentralOffset > FFile_Size) return r | 2;
  // With the end record at 978, a 200-byte directory and a stated offset of 700, the delta is 78
  // and the structure warning is set.
  FOffsetDelta = reference - FCentralSize - FCentralOffset;
  if (FOffsetDelta != 0) r |= 2;
  return r;
}

// The finding goes into FSig, and an unknown start is no error; only a failed seek or fewer than
// four bytes is.
int TZXZipEOC::FirstBytesCheck() {
  if (Seek(0, 0) < 0) return ZX_ERR(ZS_FailedSeek);
  uint8_t first[4];
  if (Read(first, 4) != 4) return ZX_ERR(ZS_NoValidZip);
  const uint32_t sig = GetU32(first);
  if (first[0] == 'M' && first[1] == 'Z') {
    FSig = ZfsDOS;
  } else if (sig == LocalFileHeaderSig) {
    FSig = ZfsLocal;
  } else if (sig == ExtLocalSig) {
    uint8_t next[4];
    // The marker counts as multi-part only when a local header follows directly.
    FSig = (Read(next, 4) == 4 && GetU32(next) == LocalFileHeaderSig) ? ZfsMulti : ZfsNone;
  } else {
    FSig = ZfsNone;
  }
  return 0;
}

}  // namespace zorn::zip
