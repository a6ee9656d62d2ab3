// Workers and archive file access: TZXBase (a worker of one operation) and TZXZipBase, which
// opens, reads, seeks and reopens an archive file (or an external stream) and keeps the
// file's identity to detect a change between loading and extracting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zip/ZXPort.h"
#include "zip/ZXProgress.h"
#include "zip/ZXStreams.h"

namespace zorn::zip {

class TZXBody;

class TZXBase {
 public:
  explicit TZXBase(TZXBody& body);
  virtual ~TZXBase() = default;
  TZXBody& Body() const { return FBody; }

 protected:
  TZXBody& FBody;
};

// Load-state flags (FInfo).
inline constexpr uint32_t zfi_Open = 64;
inline constexpr uint32_t zfi_MakeMask = 0x07;
inline constexpr uint32_t zfi_NewDisk = 128;
inline constexpr uint32_t zfi_Loading = 2048;
inline constexpr uint32_t zfi_Loaded = 4096;
inline constexpr uint32_t zfi_DidLoad = 8192;
inline constexpr uint32_t zfi_Invalid = 32768;

// Open modes: the low 2 bits give the access, bits 4 to 7 the sharing.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t ZX_ReadMode = fmOpenRead | fmShareDenyWrite;  // 32

class TZXZipBase : public TZXBase {
 public:
  explicit TZXZipBase(TZXBody& body);

  bool File_Open(const std::u16string& name, uint16_t mode);
  void File_Close();
  [[nodiscard]] int File_Reopen(uint16_t mode);
  bool IsOpen() const;
  // Reads from the current position: bytes read, or a negative value (113 without a stream).
  int64_t Read(void* buffer, int64_t count);
  int64_t Seek(int64_t offset, int origin);
  void CheckRead(void* buffer, int64_t count, int error);
  int64_t CheckSeek(int64_t offset, int origin, int error);
  bool LastWriteTime(uint64_t& fileTime) const;
  // Makes a part of a multi-part set current; a single file has only one.
  void SeekDisk(int part, bool allowEmpty);
  TZXStream* Stream() { return FExtStream ? FExtStream : &FFileStream; }
  bool SaveFileIdentity();

  std::u16string FArchiveName;
  std::u16string FReqFileName;
  TZXStream* FExtStream = nullptr;  // a caller's stream standing in for the file
  int64_t FFile_Size = 0;
  uint32_t FInfo = 0;
  uint16_t FOpenMode = 0;
  port::FileIdentity FSavedFileInfo;
  bool FHaveSavedFileInfo = false;
  int FTotalDisks = 0;
  int FDiskNr = 0;
  TZipNumberScheme FNumbering = ZnsNone;
  int64_t FBytesRead = 0;
  TZXGuage FGuage;
  port::DriveKind FWorkDrive = port::DriveKind::Fixed;
  bool FIsMultiPart = false;
  TZipFileSigs FSig = ZfsNone;

 protected:
  TZXSingleFileStream FFileStream;
};

}  // namespace zorn::zip
