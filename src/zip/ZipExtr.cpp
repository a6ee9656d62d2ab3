// The component's properties: refusal while busy, the inactive answers, loading an archive
// when its name is set.
#include "zip/ZipExtr.h"

#include "zip/ZXPort.h"
#include "zip/ZipExtrEvents.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn::zip {

// Forwards the component's properties to the TZXCommand body, which holds most of the state; the
// handlers, the pattern lists and the trace and verbose flags stay in the component. Many setters
// ask Refused() first and silently keep the old value when it says yes. Work such as loading or
// extracting is wrapped in an operation object and handed to the body's Run. The body is built on
// a reference to the events object, so FEvents must stay declared before FBody.
TZipExtractor::TZipExtractor()
    : FEvents(std::make_unique<TEvents>(*this)),
      FBody(std::make_unique<TZXCommand>(*FEvents)),
      FHandle(port::MainWindow()) {}

TZipExtractor::~TZipExtractor() {
  // These handlers are emptied before the body is shut down, so that the deactivation below cannot
  // call them in an owner that may itself be half destroyed.
  OnMessage = nullptr;
  OnStateChange = nullptr;
  OnTick = nullptr;
  OnZipDialog = nullptr;
  FBody->FDestroying = true;
  FBody->FCancel = ZS_Canceled;
  FBody->SetActive(false);
  FSpecArgs.clear();
  FSpecArgsExcl.clear();
  // The body goes first, while the events object it was given and the component behind that object
  // still exist.
  FBody.reset();
}

bool TZipExtractor::Active() const { return FBody->FActive != 0; }
void TZipExtractor::SetActive(bool value) { FBody->SetActive(value); }
int TZipExtractor::BlockedCnt() const { return FBody->FBlockedCnt; }
bool TZipExtractor::Cancel() const { return FBody->FCancel != 0; }
// The argument is ignored: a call with false requests cancellation just as one with true does.
void TZipExtractor::SetCancel(bool) { FBody->FCancel = ZS_Canceled; }
bool TZipExtractor::ConfirmErase() const { return FBody->FConfirmErase; }

void TZipExtractor::SetConfirmErase(bool value) {
  if (!FBody->Refused()) FBody->FConfirmErase = value;
}

int TZipExtractor::Count() const { return FBody->Count(); }
TZXEncodingOpts TZipExtractor::Encoding() const { return FBody->FEncoding; }

void TZipExtractor::SetEncoding(TZXEncodingOpts value) {
  // An unchanged value returns early, which keeps the cached names; a real change has to drop
  // them, since they were made under the former encoding.
  if (FBody->Refused() || value == FBody->FEncoding) return;
  FBody->FEncoding = value;
  FBody->ClearCachedNames();
}

unsigned TZipExtractor::Encoding_CP() const { return FBody->FEncoding_CP; }

void TZipExtractor::SetEncoding_CP(unsigned value) {
  if (FBody->Refused()) return;
  // An invalid code page is turned into 0 before the comparison, so asking for an unknown page
  // while 0 is in effect changes nothing and keeps the cached names.
  if (value != 0 && !port::IsValidCodePage(value)) value = 0;
  if (value == FBody->FEncoding_CP) return;
  FBody->FEncoding_CP = value;
  FBody->ClearCachedNames();
}

// While inactive the answer is ZS_Inactive, whatever code is recorded; the recorded one is not
// altered and shows again once the component is active. ErrMessage follows the same rule,
// ExtErrCode does not.
int TZipExtractor::ErrCode() const { return Active() ? FBody->FErrors.Code() : ZS_Inactive; }

void TZipExtractor::SetErrCode(int value) {
  if (!FBody->Refused()) FBody->FErrors.SetCode(value);
}

std::u16string TZipExtractor::ErrMessage() const {
  return Active() ? FBody->FErrors.ErrMessage() : FBody->ZipLoadStr(ZS_Inactive);
}

unsigned TZipExtractor::ExtErrCode() const { return FBody->FErrors.ExtCode(); }

void TZipExtractor::SetExtErrCode(unsigned value) {
  if (!FBody->Refused()) FBody->FErrors.SetExtCode(value);
}

const std::u16string& TZipExtractor::ExtrBaseDir() const { return FBody->FExtrBaseDir; }

void TZipExtractor::SetExtrBaseDir(const std::u16string& value) {
  if (!FBody->Refused()) FBody->FExtrBaseDir = value;
}

TZXExtrOpts TZipExtractor::ExtrOptions() const { return FBody->FExtrOptions; }

void TZipExtractor::SetExtrOptions(TZXExtrOpts value) {
  if (!FBody->Refused()) FBody->FExtrOptions = value;
}

TZXStream* TZipExtractor::ExtStream() const { return FBody->FExtStream; }

namespace {

// Loading from a caller's stream: the archive is called "<ExtStream>".
class TZXOpSetExtStream : public TZXOperationRoot {
 public:
  explicit TZXOpSetExtStream(TZXStream* stream) : FStream(stream) {}
  int Execute(TZXCommand& body) override {
    // The name is set with ZloNoLoad because the stream is not in place yet; the load follows
    // explicitly once FExtStream is assigned. A null stream gives an empty name.
    body.Set_ZipFileName(FStream ? u"<ExtStream>" : u"", ZloNoLoad);
    body.FExtStream = FStream;
    const int r = body.LoadZip(body.FZipFileName, false);
    // A failed load is reported through ShowError, and the operation itself still returns 0.
    if (r < 0) body.ShowError(r);
    return 0;
  }
  TZXOperOptsSet Changes() const override { return {ZorZip}; }
  std::u16string Name() const override { return u"SetExtStream"; }

 private:
  // A plain pointer that is not deleted here: the body keeps it in FExtStream after the operation
  // ends, so the caller must keep the stream alive for that long.
  TZXStream* FStream;
};

}  // namespace

void TZipExtractor::SetExtStream(TZXStream* stream) {
  FBody->Run(std::make_unique<TZXOpSetExtStream>(stream));
}

TZXSkipAborts TZipExtractor::NoSkipping() const { return FBody->FNoSkipping; }
// Takes effect at once, without asking Refused(), as do SetNotMainThread and SetStaging.
void TZipExtractor::SetNoSkipping(TZXSkipAborts value) { FBody->FNoSkipping = value; }
bool TZipExtractor::NotMainThread() const { return FBody->FNotMainThread; }
void TZipExtractor::SetNotMainThread(bool value) { FBody->FNotMainThread = value; }
const std::u16string& TZipExtractor::Password() const { return FBody->FPassword; }

void TZipExtractor::SetPassword(const std::u16string& value) {
  // Setting the same password again returns before Refused() is asked.
  if (value == FBody->FPassword) return;
  if (!FBody->Refused()) FBody->FPassword = value;
}

unsigned TZipExtractor::PasswordReqCount() const { return FBody->FPasswordReqCount; }

void TZipExtractor::SetPasswordReqCount(unsigned value) {
  // Values above 15 are cut to 15, so 40 is stored as 15.
  if (!FBody->Refused()) FBody->FPasswordReqCount = value > 15 ? 15 : value;
}

TZXProgressDetails& TZipExtractor::ProgressDetail() { return FBody->FProgress; }
TZXStates TZipExtractor::State() const { return FBody->FState; }
int TZipExtractor::SuccessCnt() const { return FBody->FSuccessCnt; }
bool TZipExtractor::RestartNeeded() const { return FBody->FRestartNeeded; }
bool TZipExtractor::Staging() const { return FBody->FStaging; }
void TZipExtractor::SetStaging(bool value) { FBody->FStaging = value; }
std::vector<TZXStagedFile> TZipExtractor::TakeStaged() { return FBody->FStaged.Take(); }
int64_t TZipExtractor::TotalSizeToProcess() const { return FBody->FTotalSizeToProcess; }

void TZipExtractor::SetTrace(bool value) {
  if (!FBody->Refused()) FTrace = value;
}

void TZipExtractor::SetVerbose(bool value) {
  if (!FBody->Refused()) FVerbose = value;
}

bool TZipExtractor::Unattended() const { return FBody->FUnattended; }

void TZipExtractor::SetUnattended(bool value) {
  if (!FBody->Refused()) FBody->FUnattended = value;
}

bool TZipExtractor::UseDirOnlyEntries() const { return FBody->FUseDirOnlyEntries; }

void TZipExtractor::SetUseDirOnlyEntries(bool value) {
  // Only a real change starts an operation; setting the current value again costs nothing.
  if (value != FBody->FUseDirOnlyEntries) {
    FBody->Run(std::make_unique<TZXOpUseDirOnlyEntries>(value));
  }
}

const std::u16string& TZipExtractor::ZipFileName() const { return FBody->FZipFileName; }

void TZipExtractor::SetZipFileName(const std::u16string& value) {
  // An empty name is kept empty and not expanded to a path, so it still reaches the operation as
  // "no archive".
  const std::u16string full = value.empty() ? value : port::FullPathName(value);
  if (FBody->FLoading) {
    if (full != FBody->FZipFileName) {
      // No operation is started while FLoading is set. A different name is only noted here, and a
      // later one overwrites it.
      FBody->FDelayedName = full;
      FBody->FHaveDelayedName = true;
    }
    return;
  }
  FBody->Run(std::make_unique<TZXOpSetZipFileName>(full));
}

// The result is whatever Run returns for the operation.
int TZipExtractor::Extract() { return FBody->Run(std::make_unique<TZXOpUnzipFiles>()); }

TZXExtEntry TZipExtractor::DirEntry(int index) { return FBody->GetDirEntry(index); }

void TZipExtractor::BeginLoad() { FBody->BeginLoad(); }
void TZipExtractor::Loaded() { FBody->Loaded(); }

}  // namespace zorn::zip
