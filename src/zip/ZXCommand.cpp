// Run: start (busy, re-entry), preparation, execution, the capture of every failure into a
// recorded message id, and the finish (states, a requested deactivation).
#include "zip/ZXCommand.h"

#include "zip/ZXPort.h"

namespace zorn::zip {
namespace {

// Runs one operation at a time on the archive body and turns its failures into a message id. Run
// refuses a call while inactive or busy, RunSteps resets the per-operation state, executes and
// captures exceptions, and FinishRun gives up the busy flag and announces the closing state. The
// first code recorded in FErrors is the result, so a failure has to reach FErrors to be seen by
// the caller.
constexpr int ZX_UNIT = 8;

}  // namespace

int TZXOpSetZipFileName::Execute(TZXCommand& body) {
  body.Set_ZipFileName(FName, ZloFull);
  return 0;
}

int TZXOpUseDirOnlyEntries::Execute(TZXCommand& body) {
  body.FUseDirOnlyEntries = FValue;
  body.Refresh();
  return 0;
}

TZXCommand::TZXCommand(TZXEvents& events) : TZXLister(events) {}

// The cursor changes only when the state crosses ZsBusy, so going from busy to re-entry does not
// take a second one. FState is set last: during the event it still holds the old state.
void TZXCommand::SetState(TZXStates state) {
  if (!IsMainThread()) FNotMainThread = true;
  if (!FNotMainThread) {
    if (FState < ZsBusy && state >= ZsBusy) {
      if (FCurWaitCount++ == 0) FSaveCursor = port::ShowWaitCursor();
    } else if (FState >= ZsBusy && state < ZsBusy && FCurWaitCount > 0) {
      if (--FCurWaitCount == 0) port::RestoreCursor(FSaveCursor);
    }
  }
  if (!FDestroying) {
    bool noCursor = FNotMainThread;
    FEvents.StateChange(state, noCursor);
  }
  FState = state;
}

bool TZXCommand::Refused() {
  if (!IsBusy()) return false;
  ++FBlockedCnt;
  SetState(ZsReentry);
  return true;
}

// FActive is 2 when active, 0 when not, and -3 when a deactivation waits for the running operation
// to end; FinishRun completes it. While loading, only the wish is stored.
void TZXCommand::SetActive(bool value) {
  if (FLoading) {
    FActive = value ? 2 : 0;
    return;
  }
  if (value) {
    if (FActive != 0 && FActive != -3) return;
    FActive = 2;
    SetState(ZsIdle);
    if (BusyFlag == 0) Loaded();
  } else if (BusyFlag != 0) {
    FActive = -3;
  } else {
    FActive = 0;
    SetState(ZsDisabled);
  }
}

// A name set aside is opened only when active; otherwise it stays until SetActive(true) comes here
// again.
void TZXCommand::Loaded() {
  FLoading = false;
  if (IsActive() && FHaveDelayedName) {
    FHaveDelayedName = false;
    Run(std::make_unique<TZXOpSetZipFileName>(std::move(FDelayedName)));
  }
}

int TZXCommand::Run(std::unique_ptr<TZXOperationRoot> op) {
  if (!IsActive()) return ZS_Busy;
  if (BusyFlag != 0) {
    ++FBlockedCnt;
    SetState(ZsReentry);
    Inform(u"Re-entry");
    return ZS_Busy;
  }
  BusyFlag = 1;
  try {
    RunSteps(*op);
  } catch (...) {  // not an exception of the platform's kind: it passes through
    // Without this the busy flag would stay up and later operations would be refused.
    op.reset();
    FinishRun();
    throw;
  }
  op.reset();
  FinishRun();
  const int code = FErrors.Code();
  if (code == 0 && FErrors.ErrMessage().empty()) FErrors.SetErrMessage(ZipLoadStr(ZS_Success));
  return code;
}

void TZXCommand::RunSteps(TZXOperationRoot& op) {
  try {
    SetState(ZsBusy);
    if (!EnsureMessageTable()) RaiseError(ZX_ERR(ZX_NoLanguageId));
    FBlockedCnt = 0;
    if (!IsMainThread()) FNotMainThread = true;
    if (op.Needs().Has(ZorFSpecArgs)) {
      FIncludeSpecs = FEvents.SpecArgs();
      FExcludeSpecs = FEvents.SpecArgsExcl();
    }
    FProblemList.clear();
    FErrors.Clear();
    FAnswerAll = false;
    FSuccessCnt = 0;
    FVerbosity = FEvents.Verbosity();
    Inform(u"- operation = " + op.Name());
    ResetLister();
    FCancel = 0;
    FTotalSizeToProcess = 0;

    const int r = op.Execute(*this);
    // A negative result with nothing recorded is shown here, which records it; an error already
    // recorded is not shown twice.
    if (FErrors.Code() == 0 && r < 0) ShowError(r);

    // The caller gets back the include list as the operation left it, and the names of the problem
    // entries as its exclude list.
    if (op.Changes().Has(ZorFSpecArgs)) {
      FEvents.SpecArgs() = FIncludeSpecs;
      FEvents.SpecArgsExcl().clear();
      for (const auto& problem : FProblemList) FEvents.SpecArgsExcl().push_back(problem.first);
    }
    if (op.Changes().Has(ZorZip)) AfterLoad();
  } catch (const std::exception& e) {
    if (FCurrent) FCurrent->File_Close();
    try {
      if (FProgress.InBatch()) FProgress.EndBatch();
    } catch (const std::exception&) {  // a handler failing again changes nothing now
    }
    try {
      if (dynamic_cast<const EZXException*>(&e)) {
        ShowExceptionError(e);
      } else {
        const auto* err = dynamic_cast<const zorn::Error*>(&e);
        ShowMessage(ExtCode(ZS_UnknownError, ZX_UNIT, __LINE__),
                    err ? err->Message() : Utf8ToUtf16(e.what()));
      }
    } catch (const std::exception&) {  // a failing message handler: the id is recorded
      // The error box comes before the recording, so a handler that throws there would otherwise
      // leave the code at 0, which means success.
      if (FErrors.Code() == 0) FErrors.SetExtCode(ExtCode(ZS_UnknownError, ZX_UNIT, __LINE__));
    }
  }
}

void TZXCommand::FinishRun() {
  --BusyFlag;
  if (BusyFlag != 0) return;
  try {
    // A refused call during the run left ZsReentry behind, and that ends as ZsReentered.
    SetState(FState == ZsReentry ? ZsReentered : ZsIdle);
    if (FActive == -3) {
      FActive = 0;
      SetState(ZsDisabled);
    }
  } catch (const std::exception&) {  // the operation is over; its result stands
  }
}

}  // namespace zorn::zip
