// TZipExtractor: the non-visual ZIP extractor component. It opens an archive when
// ZipFileName is set, lists its entries and extracts them; every operation runs through
// the body's frame, which records the first error as the operation's message id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip/ZXCommand.h"
#include "zip/ZXEvents.h"
#include "zip/ZXMsg.h"
#include "zip/ZXProgress.h"
#include "zip/ZXStreams.h"
#include "zip/ZXTypes.h"

namespace zorn::zip {

class TZipExtractor;

// Events. The sender is always the component.
using TZXProgressEvent = std::function<void(TZipExtractor& Sender, TZXProgressDetails& Details)>;
using TZXMessageEvent =
    std::function<void(TZipExtractor& Sender, int ErrCode, const std::u16string& ErrMsg)>;
using TZXCheckTerminateEvent = std::function<void(TZipExtractor& Sender, bool& Abort)>;
using TZXTickEvent = std::function<void(TZipExtractor& Sender)>;
using TZXStateChangeEvent =
    std::function<void(TZipExtractor& Sender, TZXStates State, bool& NoCursor)>;
using TZXNotifyEvent = std::function<void(TZipExtractor& Sender)>;
using TZXNewNameEvent = std::function<void(TZipExtractor& Sender, int SeqNo)>;
using TZXLoadStrEvent = std::function<void(int Ident, std::u16string& DefStr)>;
using TZXDialogEvent = std::function<void(TZipExtractor& Sender, const std::u16string& Title,
                                          std::u16string& Msg, int& Result, TMsgDlgButtons Btns)>;
using TZXSkippedEvent = std::function<void(TZipExtractor& Sender, const std::u16string& ForFile,
                                           TZXSkipTypes SkipType, int& ExtError)>;
using TZXExtractOverwriteEvent =
    std::function<void(TZipExtractor& Sender, const std::u16string& ForFile, bool IsOlder,
                       bool& DoOverwrite, int DirIndex)>;
using TZXSetExtNameEvent = std::function<void(TZipExtractor& Sender, std::u16string& FileName,
                                              const std::u16string& BaseDir, bool& IsChanged)>;
using TZXCRC32ErrorEvent =
    std::function<void(TZipExtractor& Sender, const std::u16string& ForFile, uint32_t FoundCRC,
                       uint32_t ExpectedCRC, bool& DoExtract)>;
using TZXPasswordErrorEvent =
    std::function<void(TZipExtractor& Sender, bool IsZipAction, std::u16string& NewPassword,
                       const std::u16string& ForFile, unsigned& RepeatCount, TMsgDlgBtn& Action)>;
// What became of one entry (written, identical, tested or skipped, ZXEvents.h), one call per
// entry acted on, in the order they were done.
using TZXEntryDoneEvent =
    std::function<void(TZipExtractor& Sender, const TZXEntryOutcome& Outcome)>;

class TZipExtractor {
 public:
  TZipExtractor();
  TZipExtractor(const TZipExtractor&) = delete;
  TZipExtractor& operator=(const TZipExtractor&) = delete;
  ~TZipExtractor();

  // Properties.
  bool Active() const;
  void SetActive(bool value);
  int BlockedCnt() const;
  bool Cancel() const;
  void SetCancel(bool value);
  bool ConfirmErase() const;
  void SetConfirmErase(bool value);
  int Count() const;
  TZXEncodingOpts Encoding() const;
  void SetEncoding(TZXEncodingOpts value);
  unsigned Encoding_CP() const;
  void SetEncoding_CP(unsigned value);
  int ErrCode() const;
  void SetErrCode(int value);
  std::u16string ErrMessage() const;
  unsigned ExtErrCode() const;
  void SetExtErrCode(unsigned value);
  const std::u16string& ExtrBaseDir() const;
  void SetExtrBaseDir(const std::u16string& value);
  TZXExtrOpts ExtrOptions() const;
  void SetExtrOptions(TZXExtrOpts value);
  TZXStream* ExtStream() const;
  void SetExtStream(TZXStream* stream);  // loads the archive from a caller's stream
  intptr_t Handle() const { return FHandle; }
  TZXSkipAborts NoSkipping() const;
  void SetNoSkipping(TZXSkipAborts value);
  bool NotMainThread() const;
  void SetNotMainThread(bool value);
  const std::u16string& Password() const;
  void SetPassword(const std::u16string& value);
  unsigned PasswordReqCount() const;
  void SetPasswordReqCount(unsigned value);
  TZXProgressDetails& ProgressDetail();
  TZXStates State() const;
  int SuccessCnt() const;
  // After Extract: a replaced file that a running program still used was renamed aside
  // and is removed when the system restarts (the installation completes with the restart).
  bool RestartNeeded() const;
  // Staging: Extract leaves each file it writes under its own name beside its destination,
  // written, checked and flushed, and touches no destination; TakeStaged hands them over
  // (those not taken are removed with the extractor). See ZXReplace.h.
  bool Staging() const;
  void SetStaging(bool value);
  std::vector<TZXStagedFile> TakeStaged();
  int64_t TotalSizeToProcess() const;
  bool Trace() const { return FTrace; }
  void SetTrace(bool value);
  bool Verbose() const { return FVerbose; }
  void SetVerbose(bool value);
  bool Unattended() const;
  void SetUnattended(bool value);
  bool UseDirOnlyEntries() const;
  void SetUseDirOnlyEntries(bool value);
  std::u16string Version() const { return u"1.4.0.0001"; }
  void SetVersion(const std::u16string&) {}
  const std::u16string& ZipFileName() const;
  void SetZipFileName(const std::u16string& value);

  // Extracts the selected entries (every entry when FSpecArgs is empty): 0 on success, else
  // the first recorded message id, or 27 when the operation did not start. Never raises.
  int Extract();

  // The visible entry at an index (message 112 and an empty entry outside the list).
  TZXExtEntry DirEntry(int index);
  // Does nothing: no work is handed to an external library here.
  void AbortDLL() {}
  // A stored form's loading: operations wait until Loaded.
  void BeginLoad();
  void Loaded();
  TZXCommand& Body() { return *FBody; }

  // Names and patterns to include and exclude; after an operation, its results.
  std::vector<std::u16string> FSpecArgs;
  std::vector<std::u16string> FSpecArgsExcl;

  TZXProgressEvent OnProgress;
  TZXMessageEvent OnMessage;
  TZXCheckTerminateEvent OnCheckTerminate;
  TZXTickEvent OnTick;
  TZXStateChangeEvent OnStateChange;
  TZXNotifyEvent OnDirUpdate;
  TZXNewNameEvent OnNewName;
  TZXLoadStrEvent OnLoadStr;
  TZXDialogEvent OnZipDialog;
  TZXSkippedEvent OnSkipped;
  TZXExtractOverwriteEvent OnExtractOverwrite;
  TZXSetExtNameEvent OnSetExtName;
  TZXCRC32ErrorEvent OnCRC32Error;
  TZXPasswordErrorEvent OnPasswordError;
  TZXEntryDoneEvent OnEntryDone;

 private:
  class TEvents;  // the component as its layers see it (ZipExtrEvents.cpp)
  std::unique_ptr<TZXEvents> FEvents;
  std::unique_ptr<TZXCommand> FBody;
  intptr_t FHandle = 0;
  bool FTrace = false;
  bool FVerbose = false;
};

}  // namespace zorn::zip
