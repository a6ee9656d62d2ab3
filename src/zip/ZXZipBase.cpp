// Archive file access: open with a share mode and the long-path prefix, reads and seeks that
// callers turn into errors, the reopen with its "file changed" check.
#include "zip/ZXZipBase.h"

#include "zip/ZXBody.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 2;

// Windows' classic path limit of 260 counts the terminator, so a name of 260 characters already
// needs the prefix; one that carries it is left alone.
std::u16string LongPathName(const std::u16string& name) {
  if (name.size() >= 260 && name.rfind(u"\\\\?\\", 0) != 0) return u"\\\\?\\" + name;
  return name;
}

bool SameIdentity(const port::FileIdentity& a, const port::FileIdentity& b, bool checkWrite,
                  bool checkIndex) {
  return a.creationTime == b.creationTime && a.size == b.size && a.attributes == b.attributes &&
         a.volumeSerial == b.volumeSerial && (!checkWrite || a.lastWriteTime == b.lastWriteTime) &&
         (!checkIndex || a.fileIndex == b.fileIndex);
}

}  // namespace

TZXBase::TZXBase(TZXBody& body) : FBody(body) {}

TZXZipBase::TZXZipBase(TZXBody& body) : TZXBase(body), FGuage(body) {}

// Closes the current file first, so a failed open leaves no file open; FOpenMode changes only on
// success.
bool TZXZipBase::File_Open(const std::u16string& name, uint16_t mode) {
  File_Close();
  const int accessBits = mode & 3;
  // ZX_ReadMode (0x20) gives access 0 and share index 2, which is Share::Read. Share index 0 means
  // no sharing, like index 1.
  const int shareBits = (mode >> 4) & 0xF;
  if (accessBits == 3 || shareBits > 4) return false;
  const auto access = static_cast<port::Access>(accessBits);
  static constexpr port::Share kShare[] = {port::Share::None, port::Share::None, port::Share::Read,
                                           port::Share::Write, port::Share::ReadWrite};
  if (!FFileStream.Open(LongPathName(name), access, kShare[shareBits],
                        port::Disposition::OpenExisting)) {
    FBody.Inform(ZXFormat(u"FileOpen Failed: %s", {name}) + u" " +
                 port::SystemMessage(port::LastError()));
    return false;
  }
  FOpenMode = mode;
  return true;
}

void TZXZipBase::File_Close() {
  // An external stream belongs to the caller and is left open.
  if (!FExtStream) FFileStream.Close();
}

bool TZXZipBase::IsOpen() const { return FExtStream || FFileStream.IsOpen(); }

// Ends at position 0 with the file open in the given mode, or returns an error code. An external
// stream is only rewound, with no identity check.
int TZXZipBase::File_Reopen(uint16_t mode) {
  if (FExtStream) {
    FExtStream->Seek(0, 0);
    return 0;
  }
  if (!FFileStream.IsOpen() || FOpenMode != mode) {
    FBody.TraceFmt(u"Reopening: %s", {FArchiveName});
    if (!File_Open(FArchiveName, mode)) {
      FBody.InformFmt(u"Could not File_Reopen: %s", {FArchiveName});
      return ZX_PREP(FBody, ZS_FileOpen, FArchiveName);
    }
  }
  // The check also runs when the file was never closed. It needs both a finished load and a saved
  // identity.
  if ((FInfo & zfi_Loaded) && FHaveSavedFileInfo) {
    port::FileIdentity now;
    // The file index is not compared on network drives; times, size, attributes and volume still
    // are.
    const bool checkIndex = FWorkDrive != port::DriveKind::Network;
    if (!FFileStream.Identity(now) || !SameIdentity(now, FSavedFileInfo, true, checkIndex)) {
      FBody.InformFmt(u"File has changed! %s", {FArchiveName});
      File_Close();
      return ZX_PREP(FBody, ZS_FileChanged, FArchiveName);
    }
  }
  Seek(0, 0);
  return 0;
}

int64_t TZXZipBase::Read(void* buffer, int64_t count) {
  if (!IsOpen()) return ExtCode(ZS_ReadError, ZX_UNIT, __LINE__);
  const int64_t n = Stream()->Read(buffer, count);
  if (n > 0) FBytesRead += n;
  return n;
}

int64_t TZXZipBase::Seek(int64_t offset, int origin) {
  if (!IsOpen()) return -1;
  return Stream()->Seek(offset, origin);
}

// A short read counts as a failure too. An error of 0 selects the general read error.
void TZXZipBase::CheckRead(void* buffer, int64_t count, int error) {
  if (Read(buffer, count) != count) {
    FBody.RaiseError(error ? error : ExtCode(ZS_ReadError, ZX_UNIT, __LINE__));
  }
}

int64_t TZXZipBase::CheckSeek(int64_t offset, int origin, int error) {
  const int64_t r = Seek(offset, origin);
  if (r < 0) FBody.RaiseError(error ? error : ExtCode(ZS_ReadZipError, ZX_UNIT, __LINE__));
  return r;
}

bool TZXZipBase::LastWriteTime(uint64_t& fileTime) const {
  if (FExtStream) return false;
  port::FileIdentity id;
  if (!FFileStream.Identity(id)) return false;
  fileTime = id.lastWriteTime;
  return true;
}

void TZXZipBase::SeekDisk(int, bool) {}

bool TZXZipBase::SaveFileIdentity() {
  // With an external stream the flag becomes false, so no stale identity is left in force.
  FHaveSavedFileInfo = !FExtStream && FFileStream.Identity(FSavedFileInfo);
  return FHaveSavedFileInfo;
}

}  // namespace zorn::zip
