// UnpackArchive: the extractor set up with the installer's options, its errors watched from
// loading to the end of the extraction, and the extractor destroyed afterwards.
#include "util/Unpack.h"

#include <exception>
#include <vector>

#include "base/Hooks.h"
#include "fs/FsPort.h"
#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn {
namespace {

using namespace zip;

// The application-wide hourglass for the routine's whole run, the default cursor after it.
class WaitCursor {
 public:
  WaitCursor() { SetWaitCursor(true); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetWaitCursor(false); }
};

// Warnings that lose nothing: the load warnings (159 comment length, 160 structure) and a
// file written whole whose time or attributes could not be set (118 to 120).
bool LosesNothing(int id) {
  return id == ZS_EOCComment || id == ZS_ZipStructure ||
         (id >= ZS_SetFileAttributes && id <= ZS_SetFileTimes);
}

// The file of an entry written (or already there): the target folder as the caller named it
// and the entry's destination below it.
std::u16string FileOf(const std::u16string& targetFolder, const TZXEntryOutcome& outcome) {
  if (outcome.name.empty()) return outcome.path;
  return UnpackedPath(targetFolder, outcome.name);
}

}  // namespace

std::u16string UnpackedPath(const std::u16string& targetFolder, std::u16string name) {
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  std::u16string folder = targetFolder;
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder + name;
}

bool UnpackArchive(const std::u16string& archivePath, const std::u16string& targetFolder,
                   const std::u16string& password, std::unique_ptr<TZipExtractor>& extractor,
                   std::u16string* skipped, bool* restartNeeded) {
  UnpackWatch watch;
  const bool ok = UnpackArchive(archivePath, targetFolder, password, extractor, watch);
  if (skipped) *skipped = watch.skipped;
  if (restartNeeded) *restartNeeded = watch.restartNeeded;
  return ok;
}

bool UnpackArchive(const std::u16string& archivePath, const std::u16string& targetFolder,
                   const std::u16string& password, std::unique_ptr<TZipExtractor>& extractor,
                   UnpackWatch& watch) {
  WaitCursor cursor;
  watch.outcomes.clear();
  watch.skipped.clear();
  watch.unpacked.clear();
  watch.contents.clear();
  watch.staged.clear();
  watch.stopped = false;
  watch.restartNeeded = false;
  watch.entries = 0;
  watch.bytes = 0;
  std::unique_ptr<TZipExtractor> zx = std::move(extractor);  // taken over in every case
  if (!port::FileExists(archivePath)) return false;
  if (!zx) zx = std::make_unique<TZipExtractor>();
  if (watch.digest) zx->Body().FContentDigest = watch.digest;
  zx->SetStaging(watch.stage);
  // Made with the links the extractor follows; a folder that cannot be made is reported by
  // the extraction, which makes it again (ExtrForceDirs): error 29, "ForceDirectory failed".
  if (!port::DirectoryExists(targetFolder)) {
    fs::FolderWalk walk(targetFolder, zx->Body().FLinkTrust);
    walk.Enter(targetFolder, true);
  }

  // Every error the extractor delivers, not only the first one it records.
  std::vector<int> errors;
  auto previous = zx->OnMessage;
  zx->OnMessage = [&](TZipExtractor& sender, int code, const std::u16string& text) {
    if (code != 0) errors.push_back(code);
    if (previous) previous(sender, code, text);
  };
  // A stop takes effect between entries: the extraction looks at the request before each.
  auto previousProgress = zx->OnProgress;
  zx->OnProgress = [&](TZipExtractor& sender, TZXProgressDetails& details) {
    if (watch.stopRequested && watch.stopRequested()) {
      details.SetStop(true);
      watch.stopped = true;
    }
    if (previousProgress) previousProgress(sender, details);
  };
  auto previousEntryDone = zx->OnEntryDone;
  zx->OnEntryDone = [&](TZipExtractor& sender, const TZXEntryOutcome& outcome) {
    watch.outcomes.push_back(outcome);
    if (previousEntryDone) previousEntryDone(sender, outcome);
  };
  // The caller asked for the stop: the extractor's box about the entries it left out is not
  // shown (the caller says what a stop means).
  auto previousDialog = zx->OnZipDialog;
  zx->OnZipDialog = [&](TZipExtractor& sender, const std::u16string& title, std::u16string& msg,
                        int& result, TMsgDlgButtons buttons) {
    if (watch.stopped) {
      result = mrOk;
      return;
    }
    if (previousDialog) previousDialog(sender, title, msg, result, buttons);
  };
  bool ok = false;
  try {
    zx->SetPassword(password);
    zx->SetExtrBaseDir(targetFolder);
    zx->SetZipFileName(archivePath);
    zx->SetExtrOptions({ExtrDirNames, ExtrOverWrite, ExtrForceDirs});
    const int status = zx->Extract();
    watch.restartNeeded = zx->RestartNeeded();
    watch.entries = zx->SuccessCnt();
    watch.bytes = zx->TotalSizeToProcess();
    ok = status == 0 || LosesNothing(status);
    for (const auto& [name, problem] : zx->Body().FProblemList) {
      if (LosesNothing(problem.FErrCode)) continue;
      ok = false;
      const std::u16string reason = problem.FErrMessage.empty()
                                        ? zx->Body().ZipLoadStr(problem.FErrCode)
                                        : problem.FErrMessage;
      watch.skipped += name + u": " + reason + u"\r";
    }
    for (const TZXEntryOutcome& outcome : watch.outcomes) {
      const bool onDisk = outcome.action == TZXEntryAction::Written ||
                          outcome.action == TZXEntryAction::Identical;
      if (!onDisk || outcome.folder) continue;
      watch.unpacked.push_back(FileOf(targetFolder, outcome));
      if (outcome.content) watch.contents[watch.unpacked.back()] = *outcome.content;
    }
    for (int id : errors) ok = ok && LosesNothing(id);
    // A structure warning that left entries out (or read the directory from elsewhere) is
    // no harmless warning: what was installed may lack files.
    ok = ok && zx->Body().HasCurrent() && zx->Body().Current().LoadedWhole();
  } catch (const std::exception&) {
    ok = false;
  }
  watch.staged = zx->TakeStaged();
  watch.restartAllowed = zx->Body().FLinkTrust.elevated;
  zx.reset();
  return ok;
}

}  // namespace zorn
