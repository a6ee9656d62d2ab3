// Writing one entry: data and password ready first, no folder link on the way, folders, the
// file in the way (kept when it is in use and already the entry), the new file under a
// temporary name (removed again when its data fails), times and attributes.
#include <vector>

#include "zip/ZXCRC.h"
#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"
#include "zip/ZipExtr.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 15;

bool IsBareDrive(std::u16string_view p) {
  if (p.substr(0, 4) == kLongPathPrefix) p.remove_prefix(4);
  return p.size() == 2 && p[1] == u':';
}

std::u16string WithoutTrailingSep(std::u16string p) {
  if (!p.empty() && p.back() == u'\\') p.pop_back();
  return p;
}

}  // namespace

bool ForceFolder(std::u16string path) {
  path = WithoutTrailingSep(std::move(path));
  if (path.empty() || IsBareDrive(path) || port::DirectoryExists(LongPathName(path))) return true;
  // Walk up to a folder that exists, then create the missing ones outermost first.
  std::vector<std::u16string> missing;
  std::u16string p = path;
  while (!p.empty() && !IsBareDrive(p) && !port::DirectoryExists(LongPathName(p))) {
    missing.push_back(p);
    const std::u16string_view parent = FolderPart(p);
    if (parent.size() >= p.size() || parent.empty()) break;
    p = WithoutTrailingSep(std::u16string(parent));
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::u16string name = LongPathName(*it);
    if (!port::CreateFolder(name) && !port::DirectoryExists(name)) return false;
  }
  return true;
}

int TZXUnzipOpr::WriteEntry(const std::u16string& baseDir, const std::u16string& dest,
                            TZXUnzOpts& opts, bool exists) {
  if (const int r = PrepareEntryData(*FZRec, opts.FPassword); r != 0) return r;
  if (const int r = CheckNoLinks(baseDir, dest); r != 0) return r;
  if (!exists) {
    if (const int r = CheckBaseFolder(baseDir); r != 0) return r;
    if (!MakeFolders(std::u16string(FolderPart(dest)), baseDir)) {
      return ZX_PREP(FBody, ZS_BuildPath, dest);
    }
  }
  if (FZRec->IsDirOnly()) return 0;
  if (exists) {
    ClearReadOnly(dest);
    // A file a running program holds that is already the entry stays as it is.
    uint32_t error = 0;
    if (port::InUse(LongPathName(dest), error) && SameAsEntry(dest)) {
      FBody.InformFmt(u"File in use is unchanged: %s", {dest});
      FGuage.EndItem();
      return 0;
    }
  }
  return WriteEntryFile(dest, opts);
}

// Below the base folder nothing goes through a junction, symbolic link or mount point: a
// folder link there could lead writes anywhere (the base folder itself may be a link).
int TZXUnzipOpr::CheckNoLinks(const std::u16string& baseDir, const std::u16string& dest) {
  if (baseDir.empty() || dest.size() <= baseDir.size()) return 0;
  size_t pos = baseDir.size();
  while ((pos = dest.find(u'\\', pos)) != std::u16string::npos) {
    const std::u16string folder = dest.substr(0, pos++);
    if (FLinkFree.count(folder)) continue;
    if (port::IsLink(LongPathName(folder))) {
      FBody.InformFmt(u"Folder link not followed: %s", {folder});
      return ZX_PREP(FBody, ZS_LinkInPath, folder);
    }
    FLinkFree.insert(folder);
  }
  return 0;
}

// Whether the file on disk has the entry's size and CRC.
bool TZXUnzipOpr::SameAsEntry(const std::u16string& dest) {
  if (port::FileSize(LongPathName(dest)) != static_cast<int64_t>(FZRec->UncompressedSize())) {
    return false;
  }
  port::File f = port::File::Open(LongPathName(dest), port::Access::Read, port::Share::ReadWrite,
                                  port::Disposition::OpenExisting);
  if (!f.IsOpen()) return false;
  std::vector<uint8_t> buffer(256 * 1024);
  uint32_t crc = 0;
  int64_t n;
  while ((n = f.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0) {
    crc = ZXCRC32(crc, buffer.data(), static_cast<size_t>(n));
  }
  return n == 0 && crc == FZRec->CRC32();
}

int TZXUnzipOpr::CheckBaseFolder(const std::u16string& baseDir) {
  if (baseDir.empty() || baseDir == FCheckedBase) return 0;
  if (FBody.FExtrOptions.Has(ExtrForceDirs)) {
    if (!ForceFolder(baseDir)) {
      FBody.InformFmt(u"ForceDirectory failed: %s", {baseDir});
      return ZX_PREP(FBody, ZS_ExtrBasePath, baseDir);
    }
  } else if (!port::DirectoryExists(LongPathName(WithoutTrailingSep(baseDir)))) {
    FBody.InformFmt(u"path must exist: %s", {baseDir});
    return ZX_PREP(FBody, ZS_ExtrBasePath, baseDir);
  }
  FCheckedBase = baseDir;
  return 0;
}

bool TZXUnzipOpr::MakeFolders(const std::u16string& folder, const std::u16string& baseDir) {
  if (folder.empty()) return true;
  FBody.Trace(u"-- build path: " + folder);
  const std::u16string path = WithoutTrailingSep(folder);
  if (FKnownFolders.count(path)) return true;
  // The missing folders, innermost first (a loop: names may nest thousands deep).
  std::vector<std::u16string> missing;
  std::u16string p = path;
  while (!(p.empty() || IsBareDrive(p) || FKnownFolders.count(p) ||
           FolderPart(p).size() >= p.size() || port::DirectoryExists(LongPathName(p)))) {
    missing.push_back(p);
    p = WithoutTrailingSep(std::u16string(FolderPart(p)));
  }
  const bool ntfs = FBody.FExtrOptions.Has(ExtrNTFS);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::u16string name = LongPathName(*it);
    if (!port::CreateFolder(name)) return false;
    if (ntfs && it->size() > baseDir.size()) {
      const std::u16string rel = it->substr(baseDir.size(), 260) + u"\\";
      TNTFS_Times times;
      const TZXEntryReader* e = FZReader->FindName(rel, nullptr);
      if (e && e->FetchNTFSTimes(times) == 1) {
        port::File f = port::File::Open(name, port::Access::ReadWrite, port::Share::None,
                                        port::Disposition::OpenExisting, true);
        if (f.IsOpen() && !f.SetTimes(&times.CTime, &times.ATime, &times.MTime)) return false;
      }
    }
    FKnownFolders.insert(*it);
  }
  FKnownFolders.insert(path);
  return true;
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
  const std::u16string temp = FReplacer.OwnName(dest, u".tmp");
  FBody.TraceFmt(u"File_Create : %s", {temp});
  TZXSingleFileStream out;
  if (!out.Open(LongPathName(temp), port::Access::ReadWrite, port::Share::None,
                port::Disposition::CreateNew)) {
    FBody.InformSys(ZXFormat(u"FileCreate Failed: %s", {dest}));
    FGuage.EndItem();
    return ZX_PREP(FBody, ZS_FileCreate, dest);
  }
  // Large files are written on a second core while this one decodes.
  if (FZRec->UncompressedSize() >= 4 * 1024 * 1024) out.EnableBackgroundWrites();
  auto discard = [&] {
    out.Close();
    FBody.TraceFmt(u"Deleting %s", {temp});
    uint32_t ignored = 0;
    port::RemoveFile(LongPathName(temp), ignored);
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
  FReplacer.Add({temp, dest, FZRec->FileName(), FDestName, FZRec->UncompressedSize(),
                 FBody.FExtrOptions.Has(ExtrSafe), warning, out.TakeFile()});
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
