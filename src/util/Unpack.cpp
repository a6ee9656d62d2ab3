// UnpackArchive: the extractor set up with the installer's options, its errors watched from
// loading to the end of the extraction, and the extractor destroyed afterwards.
#include "util/Unpack.h"

#include <exception>
#include <vector>

#include "base/Hooks.h"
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

}  // namespace

bool UnpackArchive(const std::u16string& archivePath, const std::u16string& targetFolder,
                   const std::u16string& password, std::unique_ptr<TZipExtractor>& extractor,
                   std::u16string* skipped, bool* restartNeeded, UnpackCounts* counts) {
  WaitCursor cursor;
  if (skipped) skipped->clear();
  if (restartNeeded) *restartNeeded = false;
  std::unique_ptr<TZipExtractor> zx = std::move(extractor);  // taken over in every case
  if (!port::FileExists(archivePath)) return false;
  if (!port::DirectoryExists(targetFolder)) ForceFolder(targetFolder);
  if (!zx) zx = std::make_unique<TZipExtractor>();

  // Every error the extractor delivers, not only the first one it records.
  std::vector<int> errors;
  auto previous = zx->OnMessage;
  zx->OnMessage = [&](TZipExtractor& sender, int code, const std::u16string& text) {
    if (code != 0) errors.push_back(code);
    if (previous) previous(sender, code, text);
  };
  bool ok = false;
  try {
    zx->SetPassword(password);
    zx->SetExtrBaseDir(targetFolder);
    zx->SetZipFileName(archivePath);
    zx->SetExtrOptions({ExtrDirNames, ExtrOverWrite, ExtrForceDirs});
    const int status = zx->Extract();
    if (restartNeeded) *restartNeeded = zx->RestartNeeded();
    if (counts) *counts = {zx->SuccessCnt(), zx->TotalSizeToProcess()};
    ok = status == 0 || LosesNothing(status);
    for (const auto& [name, problem] : zx->Body().FProblemList) {
      if (LosesNothing(problem.FErrCode)) continue;
      ok = false;
      if (!skipped) continue;
      const std::u16string reason = problem.FErrMessage.empty()
                                        ? zx->Body().ZipLoadStr(problem.FErrCode)
                                        : problem.FErrMessage;
      *skipped += name + u": " + reason + u"\r";
    }
    for (int id : errors) ok = ok && LosesNothing(id);
    // A structure warning that left entries out (or read the directory from elsewhere) is
    // no harmless warning: what was installed may lack files.
    ok = ok && zx->Body().HasCurrent() && zx->Body().Current().LoadedWhole();
  } catch (const std::exception&) {
    ok = false;
  }
  zx.reset();
  return ok;
}

}  // namespace zorn
