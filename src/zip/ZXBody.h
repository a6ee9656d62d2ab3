// The body's settings layer: extraction settings, the working include and exclude lists, the
// progress record routed to OnProgress, and the counters of the last operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/FsPort.h"
#include "zip/ZXCore.h"
#include "zip/ZXDigest.h"
#include "zip/ZXEngine.h"
#include "zip/ZXProgress.h"
#include "zip/ZXReplace.h"

namespace zorn::zip {

class TZXBody : public TZXCore {
 public:
  explicit TZXBody(TZXEvents& events);

  std::u16string FExtrBaseDir;
  TZXExtrOpts FExtrOptions;
  std::u16string FPassword;
  unsigned FPasswordReqCount = 1;
  TZXEncodingOpts FEncoding = ZeoAuto;
  unsigned FEncoding_CP = 0;
  bool FConfirmErase = false;
  std::vector<std::u16string> FIncludeSpecs;
  std::vector<std::u16string> FExcludeSpecs;
  TZXProgress FProgress;
  TZipShowProgress FShowProgress = ZspNone;
  int FSuccessCnt = 0;
  int64_t FTotalSizeToProcess = 0;
  bool FAnswerAll = false;
  // A file in use waits for the next restart (its old copy aside, or its new one to take
  // its name then).
  bool FRestartNeeded = false;
  // Which folder links the extraction follows (fs::FolderWalk), and whether a file in use may
  // be replaced at the restart (elevated): this process's, unless a test sets its own.
  fs::LinkTrust FLinkTrust = fs::LinkTrust::OfThisProcess();
  // With a factory, each file written (or found equal while in use) is digested as its bytes
  // are written or read, and its outcome carries its content (TZXEntryOutcome::content).
  TZXDigesterFactory FContentDigest;
  // Deflated entries up to this size (packed and unpacked) are inflated in one call, larger
  // ones streamed; tests lower it to reach both ways with small archives.
  uint64_t FWholeInflateLimit = kWholeInflateLimit;
  // With staging, an extraction leaves the files it writes under their own names beside
  // their destinations (FStaged) for the caller to switch into place; the destinations stay
  // as they were. Without it each file takes its place as its group is flushed.
  bool FStaging = false;
  TZXStagedFiles FStaged;
};

}  // namespace zorn::zip
