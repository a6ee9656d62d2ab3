// Opening an archive: drive check, end records, warnings 159 and 160, directory load and
// the saved file identity.
#include "zip/ZXZipReader.h"

#include "zip/ZXBody.h"

namespace zorn::zip {
namespace {

// Opens an archive in stages: classify the drive, read the end records with OpenEOC, then load the
// directory with LoadZip and save the file's identity. The variable r carries the outcome through
// the stages: a negative value skips the directory load, while the low bits of a non-negative one
// only lead to warnings. The result is returned and also kept in FOpenRet.
constexpr int ZX_UNIT = 6;

}  // namespace

int TZXZipReader::OpenZip(bool eocOnly, bool noLoad) {
  FHaveSavedFileInfo = false;
  // Of the earlier flags only those in zfi_MakeMask survive a new open.
  FInfo = (FInfo & zfi_MakeMask) | zfi_Open;
  int r = 0;
  FWorkDrive = FExtStream ? port::DriveKind::Fixed : port::ClassifyDrive(FArchiveName);
  const bool removable = FWorkDrive == port::DriveKind::Floppy || FWorkDrive == port::DriveKind::CD;
  if (removable && !port::MediumPresent(FArchiveName)) {
    r = -ZS_NoInFile;
  } else {
    FBody.TraceFmt(u"Opening zip %s", {FArchiveName});
    r = OpenEOC(FArchiveName, eocOnly);
    if (r >= 0 && FTotalDisks > 1 && !eocOnly) {
      FMultiDisk = true;
      if (FBody.FUnattended && FWorkDrive == port::DriveKind::Floppy) {
        r = ZX_ERR(ZS_NoUnattSpan);
      } else {
        FIsMultiPart = true;
        FBody.TraceFmt(u"Opened multi-part zip %s", {FArchiveName});
      }
    }
    if (r >= 0 && !eocOnly && !noLoad) {
      // With r = 3 both bits are set, so both warnings are shown, and r still counts as success.
      if (r & 1) FBody.ShowErrorEx(ZS_EOCComment, __LINE__, ZX_UNIT);
      if (r & 2) FBody.ShowErrorEx(ZS_ZipStructure, __LINE__, ZX_UNIT);
      if (FExtStream && FTotalDisks > 1) FBody.RaiseError(ZX_ERR(ZS_StreamNoSupport));
      uint64_t t = 0;
      if (LastWriteTime(t)) FEOCFileTime = t;
      FInfo |= zfi_Loading;
      const int r2 = LoadZip();
      if (r2 == 0) {
        FInfo |= zfi_Loaded | zfi_DidLoad;
        SaveFileIdentity();
      } else if (r2 < 0) {
        // Only a negative load result replaces r; after a good load the warning bits are still
        // returned.
        r = r2;
      }
    }
  }
  FOpenRet = r;
  if (r < 0) {
    FBody.TraceFmt(u"Open = %s", {FBody.ZipLoadStr(r)});
  } else {
    FBody.TraceFmt(u"Open = %d", {int64_t{r}});
  }
  return r;
}

}  // namespace zorn::zip
