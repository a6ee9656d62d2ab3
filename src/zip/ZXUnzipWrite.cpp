// Writing one entry: data and password ready first, the folders on its way (no untrusted
// folder link), the file in the way (kept when it is in use and already the entry), the new
// file under a temporary name (removed again when its data fails), times and attributes.
#include <vector>

#include "zip/ZXCRC.h"
#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 15;

// The part of a folder path after the base folder, both without a long-path prefix.
std::u16string_view BelowBase(std::u16string_view folder, std::u16string_view baseDir) {
  if (folder.substr(0, 4) == kLongPathPrefix) folder.remove_prefix(4);
  if (baseDir.substr(0, 4) == kLongPathPrefix) baseDir.remove_prefix(4);
  return folder.size() > baseDir.size() ? folder.substr(baseDir.size()) : std::u16string_view();
}

}  // namespace

int TZXUnzipOpr::WriteEntry(const std::u16string& baseDir, const std::u16string& dest,
                            TZXUnzOpts& opts, bool exists) {
  if (const int r = PrepareEntryData(*FZRec, opts.FPassword); r != 0) return r;
  if (const int r = EnterFolders(baseDir, dest, exists); r != 0) return r;
  if (FZRec->IsDirOnly()) return 0;
  if (exists) {
    // A file a running program holds that is already the entry stays as it is.
    if (fs::InUse(LongPathName(dest)) && SameAsEntry(dest)) {
      FBody.InformFmt(u"File in use is unchanged: %s", {dest});
      FGuage.EndItem();
      FIdentical = true;
      return 0;
    }
    ClearReadOnly(dest);
  }
  return WriteEntryFile(dest, opts);
}

// The folders from the root to the entry's are opened one by one and held while entries are
// written in them (fs::FolderWalk): below the base folder none may be a junction, symbolic
// link or mount point, since a folder link there could lead writes anywhere; the base folder
// and those above it may be links, but an elevated run follows only those an administrator
// made. The base folder is made with ExtrForceDirs and must exist without it; the entry's
// folders are made.
int TZXUnzipOpr::EnterFolders(const std::u16string& baseDir, const std::u16string& dest,
                              bool exists) {
  if (!FWalk) FWalk.emplace(baseDir, FBody.FLinkTrust);
  if (!baseDir.empty() && baseDir != FCheckedBase) {
    const bool force = FBody.FExtrOptions.Has(ExtrForceDirs);
    const fs::Status base = FWalk->Enter(baseDir, force);
    if (base.kind == fs::Status::Kind::Link) return LinkNotFollowed(base.path);
    if (!base) {
      FBody.InformFmt(force ? u"ForceDirectory failed: %s" : u"path must exist: %s", {baseDir});
      return ZX_PREP(FBody, ZS_ExtrBasePath, baseDir);
    }
    FCheckedBase = baseDir;
  }
  const std::u16string folder(FolderPart(dest));
  if (folder.empty()) return 0;
  if (!exists) FBody.Trace(u"-- build path: " + folder);
  bool timesSet = true;
  const fs::Status entered = FWalk->Enter(folder, true, [&](const std::u16string& made) {
    timesSet = SetFolderTimes(made, baseDir) && timesSet;
  });
  if (entered.kind == fs::Status::Kind::Link) return LinkNotFollowed(entered.path);
  if (!entered || !timesSet) return ZX_PREP(FBody, ZS_BuildPath, dest);
  return 0;
}

int TZXUnzipOpr::LinkNotFollowed(const std::u16string& folder) {
  FBody.InformFmt(u"Folder link not followed: %s", {folder});
  return ZX_PREP(FBody, ZS_LinkInPath, folder);
}

// Whether the file on disk has the entry's size and CRC.
bool TZXUnzipOpr::SameAsEntry(const std::u16string& dest) {
  if (fs::FileSize(LongPathName(dest)) != static_cast<int64_t>(FZRec->UncompressedSize())) {
    return false;
  }
  port::File f = port::File::Open(LongPathName(dest), port::Access::Read, port::Share::ReadWrite,
                                  port::Disposition::OpenExisting);
  if (!f.IsOpen()) return false;
  std::vector<uint8_t> buffer(256 * 1024);
  uint32_t crc = 0;
  TZXContentSum sum(FBody.FContentDigest);
  int64_t n;
  while ((n = f.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0) {
    crc = ZXCRC32(crc, buffer.data(), static_cast<size_t>(n));
    sum.Add(buffer.data(), static_cast<size_t>(n));
  }
  FIdenticalContent = sum.Take();
  return n == 0 && crc == FZRec->CRC32();
}

// With ExtrNTFS, a folder made below the base folder gets the times of its folder entry, when
// the archive has one with NTFS times. The folder is held by the walk (its deletion not
// shared), so it is opened sharing reading and writing.
bool TZXUnzipOpr::SetFolderTimes(const std::u16string& folder, const std::u16string& baseDir) {
  const std::u16string_view below = BelowBase(folder, baseDir);
  if (!FBody.FExtrOptions.Has(ExtrNTFS) || below.empty()) return true;
  const std::u16string rel = std::u16string(below.substr(0, 260)) + u"\\";
  TNTFS_Times times;
  const TZXEntryReader* e = FZReader->FindName(rel, nullptr);
  if (!e || e->FetchNTFSTimes(times) != 1) return true;
  port::File f =
      port::File::Open(LongPathName(folder), port::Access::ReadWrite, port::Share::ReadWrite,
                       port::Disposition::OpenExisting, port::OpenAs::Folder);
  return !f.IsOpen() || f.SetTimes(&times.CTime, &times.ATime, &times.MTime);
}

// A read-only file in the way is replaced like any other.
void TZXUnzipOpr::ClearReadOnly(const std::u16string& dest) {
  const std::u16string name = LongPathName(dest);
  const int64_t attrs = port::GetAttributes(name);
  if (attrs >= 0 && (attrs & port::kAttrReadOnly)) {
    FBody.InformFmt(u"Existing file is Read-Only: %s", {dest});
    if (!port::SetAttributes(name, static_cast<uint32_t>(attrs) & ~port::kAttrReadOnly)) {
      FBody.InformFmt(u"Failed to clear Read-Only status: %s", {dest});
    }
  }
}

// The entry goes to a temporary file beside its destination; once decoded, checked and given
// its time and attributes it joins the group that takes its place (ZXReplace.h). A failure
// or a stop removes the temporary file and leaves the destination as it was.
int TZXUnzipOpr::WriteEntryFile(const std::u16string& dest, TZXUnzOpts& opts) {
  FBody.TraceFmt(u"Creating %s", {dest});
  const std::u16string temp = FReplacer.OwnName(dest);
  FBody.TraceFmt(u"File_Create : %s", {temp});
  TZXSingleFileStream out;
  if (!out.Open(LongPathName(temp), port::Access::ReadWrite, port::Share::None,
                port::Disposition::CreateNew)) {
    FBody.InformSys(ZXFormat(u"FileCreate Failed: %s", {dest}));
    FGuage.EndItem();
    return ZX_PREP(FBody, ZS_FileCreate, dest);
  }
  if (FBody.FContentDigest) out.DigestWrites(FBody.FContentDigest);
  // Large files are written on a second core while this one decodes (an entry inflated in
  // one call is written straight from its buffer once it is whole).
  if (FZRec->UncompressedSize() >= 4 * 1024 * 1024 && !FExtractor.DecodesWhole()) {
    out.EnableBackgroundWrites();
  }
  auto discard = [&] {
    out.Close();
    FBody.TraceFmt(u"Deleting %s", {temp});
    (void)fs::RemoveFile(LongPathName(temp));  // an error leaves it to the next run's tidying
  };
  FExtractor.FOutStrm = &out;
  int r;
  try {
    r = FExtractor.Decompress();
  } catch (...) {
    FExtractor.FOutStrm = nullptr;
    discard();
    FGuage.EndItem();
    throw;
  }
  FExtractor.FOutStrm = nullptr;
  if (r == 0 && !out.Flush()) r = ZX_ERR(ZS_WriteFileError);
  if (r != 0 && port::IsDiskFull(out.WriteError())) {
    // The volume filled up while writing (another program wrote to it too): the partial
    // file goes, and so does the rest of the operation.
    r = FBody.PrepareErrDetails(ZS_NoDiskSpace, {},
                                ZXFormat(u"'%s' could not be written (%s)",
                                         {dest, port::SystemMessage(out.WriteError())}),
                                ZX_UNIT, __LINE__);
  }
  if (out.SumsWrites()) FExtractor.FCRC = out.WrittenCRC();
  if (r == 0) r = CheckEntryCRC(FExtractor.FCRC, FZRec->CRC32(), FZName);
  if (r != 0) {
    discard();
    FGuage.EndItem();
    return r;
  }
  const int warning = SetFileDetails(out, temp, dest, opts.FTFlag);
  TZXEntryOutcome outcome = CurrentOutcome(TZXEntryAction::Written);
  outcome.content = out.WrittenContent();
  FReplacer.Add({temp, dest, FDestName, std::move(outcome),
                 FZRec->UncompressedSize(), FBody.FExtrOptions.Has(ExtrSafe), warning,
                 out.TakeFile()});
  FDeferred = true;
  FGuage.EndItem();
  return 0;
}

int TZXUnzipOpr::SetFileDetails(TZXSingleFileStream& out, const std::u16string& temp,
                                const std::u16string& dest, bool ntfs) {
  bool timesSet = false;
  bool timesOk = true;
  TNTFS_Times nt;
  const uint32_t stamp = FZRec->ModifDateTime();
  // Times are set on the open file (all data written), which saves reopening it by name.
  if (ntfs && FZRec->FetchNTFSTimes(nt) == 1) {
    timesSet = true;
    timesOk = out.SetTimes(&nt.CTime, &nt.ATime, &nt.MTime);
  } else if (stamp != 0) {
    uint64_t utc = 0;
    timesSet = true;
    timesOk = port::DosDateTimeToUtc(stamp, utc) && out.SetTimes(nullptr, nullptr, &utc);
  }
  if (timesSet && !timesOk) {
    FBody.InformSys(ZXFormat(u"Warning: Set file Date: %s to %x failed", {dest, int64_t{stamp}}));
  } else if (timesSet) {
    FBody.TraceFmt(u"Set file Date: %s to %x", {dest, int64_t{stamp}});
  }
  // Attributes are no data: they can be set by name while the file is open.
  const uint32_t attrs = FZRec->ExtFileAttrib() & 0x7F;
  const bool attrsOk = port::SetAttributes(LongPathName(temp), attrs);
  if (!attrsOk) FBody.InformSys(ZXFormat(u"Failed to set file attributes: %s", {dest}));
  if (timesOk && attrsOk) return 0;
  if (!timesOk && !attrsOk) return ZX_PREP(FBody, ZS_SetFileInformation, dest);
  return timesOk ? ZX_PREP(FBody, ZS_SetFileAttributes, dest)
                 : ZX_PREP(FBody, ZS_SetFileTimes, dest);
}

}  // namespace zorn::zip
