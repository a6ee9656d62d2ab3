// Writing one entry: data and password ready first, then folders, the file in the way, the
// new file (removed again when its data fails), times, attributes, shell notifications.
#include <vector>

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
  if (!exists) {
    if (const int r = CheckBaseFolder(baseDir); r != 0) return r;
    if (!MakeFolders(std::u16string(FolderPart(dest)), baseDir)) {
      return ZX_PREP(FBody, ZS_BuildPath, dest);
    }
  }
  if (FZRec->IsDirOnly()) return 0;
  if (exists) {
    // A file another program holds open (the installed program still running) stays as it
    // is: removing it could succeed only in part and the new file could not be made.
    uint32_t error = 0;
    if (port::HeldOpenElsewhere(LongPathName(dest), error)) {
      FBody.InformFmt(u"File in use: %s", {dest});
      return FBody.PrepareErrDetails(ZS_FileCreate, {dest}, port::SystemMessage(error), ZX_UNIT,
                                     __LINE__);
    }
    RemoveExisting(dest);
  }
  return WriteEntryFile(dest, opts);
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

void TZXUnzipOpr::RemoveExisting(const std::u16string& dest) {
  const std::u16string name = LongPathName(dest);
  const int64_t attrs = port::GetAttributes(name);
  if (attrs >= 0 && (attrs & port::kAttrReadOnly)) {
    FBody.InformFmt(u"Existing file is Read-Only: %s", {dest});
    if (!port::SetAttributes(name, static_cast<uint32_t>(attrs) & ~port::kAttrReadOnly)) {
      FBody.InformFmt(u"Failed to clear Read-Only status: %s", {dest});
    }
  }
  const bool direct = !FBody.FExtrOptions.Has(ExtrSafe);
  if (port::ShellDeleteFile(dest, direct, port::MainWindow()) != 0) {
    FBody.InformSys(ZXFormat(u"Deleting pre-existing file %s failed", {dest}));
    return;
  }
  FBody.TraceFmt(u"Deleted pre-existing file %s", {dest});
  port::ShellNotify(port::ShellEvent::Delete, dest);
}

int TZXUnzipOpr::WriteEntryFile(const std::u16string& dest, TZXUnzOpts& opts) {
  FBody.TraceFmt(u"Creating %s", {dest});
  FBody.TraceFmt(u"File_Create : %s", {dest});
  TZXSingleFileStream out;
  if (!out.Open(LongPathName(dest), port::Access::ReadWrite, port::Share::None,
                port::Disposition::CreateAlways)) {
    FBody.InformSys(ZXFormat(u"FileCreate Failed: %s", {dest}));
    FGuage.EndItem();
    return ZX_PREP(FBody, ZS_FileCreate, dest);
  }
  // Large files are written on a second core while this one decodes.
  if (FZRec->UncompressedSize() >= 4 * 1024 * 1024) out.EnableBackgroundWrites();
  // A file whose data did not come out whole is not left behind (also when an abort
  // ends the operation in the middle of it).
  auto discard = [&] {
    out.Close();
    FBody.TraceFmt(u"Deleting %s", {dest});
    port::ShellDeleteFile(dest, true, port::MainWindow());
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
  } else {
    r = SetFileDetails(out, dest, opts.FTFlag);
    FBody.TraceFmt(u"Closed %s", {dest});
  }
  FGuage.EndItem();
  return r;
}

int TZXUnzipOpr::SetFileDetails(TZXSingleFileStream& out, const std::u16string& dest, bool ntfs) {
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
  out.Close();
  if (timesSet && !timesOk) {
    FBody.InformSys(ZXFormat(u"Warning: Set file Date: %s to %x failed", {dest, int64_t{stamp}}));
  } else if (timesSet) {
    FBody.TraceFmt(u"Set file Date: %s to %x", {dest, int64_t{stamp}});
    port::ShellNotify(port::ShellEvent::UpdateItem, dest);
  }
  const uint32_t attrs = FZRec->ExtFileAttrib() & 0x7F;
  const bool attrsOk = port::SetAttributes(LongPathName(dest), attrs);
  if (!attrsOk) {
    FBody.InformSys(ZXFormat(u"Failed to set file attributes: %s", {dest}));
  } else {
    port::ShellNotify(port::ShellEvent::Attributes, dest);
  }
  if (timesOk && attrsOk) return 0;
  if (!timesOk && !attrsOk) return ZX_PREP(FBody, ZS_SetFileInformation, dest);
  return timesOk ? ZX_PREP(FBody, ZS_SetFileAttributes, dest)
                 : ZX_PREP(FBody, ZS_SetFileTimes, dest);
}

}  // namespace zorn::zip
