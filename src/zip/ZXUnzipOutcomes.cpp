// What became of each entry: counting it, its record for the component (in the order of the
// entries), the written files taking their place, and failures turned into skips.
#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 16;

// The kind of skip a failed entry is; StNoSkip: the failure ends the operation.
TZXSkipTypes SkipKindOf(int error) {
  switch (MsgIdOf(error)) {
    case 24: return StCRCError;
    case 26:
    case 38:
    case 57:
    case 71:
    case 73:
    case 75:
    case 83:
    case 90:
    case 110:
    case 114:
    case 116:
    case 134:
    case 137: return StGeneralExtractError;
    case 30: return StPathError;
    case 45: return StUser;
    case 92: return StNoOverwrite;
    case ZS_LinkInPath: return StPathError;
    case 100: return StOnFreshen;
    case 111:
    case 128:
    case 135: return StBadPassword;
    case 117:
    case 118:
    case 119:
    case 120: return StWarning;
    case 131: return StCompressionUnknown;
    default: return StNoSkip;
  }
}

}  // namespace

TZXEntryOutcome TZXUnzipOpr::CurrentOutcome(TZXEntryAction action) const {
  TZXEntryOutcome outcome;
  outcome.stored = FZRec->FileName();
  outcome.name = FDestBelow;
  outcome.path = FDestPath;
  outcome.action = action;
  outcome.folder = FZRec->IsDirOnly();
  return outcome;
}

TZXEntryOutcome TZXUnzipOpr::Failed(TZXEntryOutcome outcome, int error) {
  const int id = MsgIdOf(error);
  // A file written whole whose time or attributes could not be set is in place.
  const bool inPlace = outcome.action == TZXEntryAction::Written && id >= ZS_SetFileAttributes &&
                       id <= ZS_SetFileTimes;
  if (!inPlace) outcome.action = TZXEntryAction::Skipped;
  outcome.error = id;
  outcome.skip = SkipKindOf(error);
  outcome.reason = FBody.ReasonOf(error);
  return outcome;
}

void TZXUnzipOpr::ReportInOrder(TZXEntryOutcome outcome, const std::u16string& destName) {
  if (FReplacer.Empty()) return Count(outcome, destName);
  TZXPendingFile waiting;
  waiting.destName = destName;
  waiting.outcome = std::move(outcome);
  FReplacer.Add(std::move(waiting));
}

void TZXUnzipOpr::Count(const TZXEntryOutcome& outcome, const std::u16string& destName) {
  if (outcome.action != TZXEntryAction::Skipped) {
    ++FBody.FSuccessCnt;
    FBody.FIncludeSpecs.push_back(destName);
  }
  FBody.Events().EntryDone(outcome);
}

int TZXUnzipOpr::CommitWritten(bool all) {
  if (FReplacer.Empty()) return 0;
  int stop = 0;
  const TZXReplacer::Done done = [&](const TZXPendingFile& file, const fs::Replacement& placed) {
    if (file.temp.empty()) return Count(file.outcome, file.destName);
    int r = file.warning;
    if (!placed) {
      FBody.InformSys(ZXFormat(u"FileCreate Failed: %s", {file.dest}));
      r = FBody.PrepareErrDetails(ZS_FileCreate, {file.dest}, placed.Reason(), ZX_UNIT, __LINE__);
    } else {
      if (placed.placement == fs::Placement::OldAside) {
        FBody.InformFmt(u"File in use renamed aside: %s", {file.dest});
      } else if (placed.placement == fs::Placement::AtRestart) {
        FBody.InformFmt(u"File in use is replaced at the restart: %s", {file.dest});
      }
      port::ShellNotify(port::ShellEvent::UpdateItem, file.dest);
      port::ShellNotify(port::ShellEvent::Attributes, file.dest);
    }
    TZXEntryOutcome outcome = file.outcome;
    outcome.placement = placed.placement;
    if (r == 0) {
      FBody.ReportMessage(0, ZXFormat(u"Unzipped file %s of size %d",
                                      {file.destName, static_cast<int64_t>(file.size)}));
      return Count(outcome, file.destName);
    }
    FBody.Events().EntryDone(Failed(outcome, r));
    if (stop != 0) return;
    FBody.InformFmt(u"Extraction of %s failed [%d]", {outcome.stored, int64_t{r}});
    if (!SkipReason(outcome.stored, r)) stop = r;
  };
  if (all) {
    FReplacer.CommitAll(done);
  } else {
    FReplacer.Commit(done);
  }
  if (FCommitStop == 0) FCommitStop = stop;
  return stop;
}

bool TZXUnzipOpr::SkipReason(const std::u16string& name, int error) {
  const TZXSkipTypes type = SkipKindOf(error);
  return type != StNoSkip && !FBody.Skipping(name, type, error);
}


void TZXUnzipOpr::ReportSkip(const std::u16string& name, TZXSkipTypes type, int error) {
  if (FBody.Skipping(name, type, error)) FBody.RaiseError(error);
}

}  // namespace zorn::zip
