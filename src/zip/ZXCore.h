// The body's reporting layer: the message table, the error record of the running operation,
// delivery of messages and diagnostic lines, the error box, the password question,
// keep-alive, cancellation and skipping. Workers reach all of it through the body.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "zip/ZXEvents.h"
#include "zip/ZXMsg.h"
#include "zip/ZXTypes.h"

namespace zorn::zip {

struct TZXProblemItem {
  int FErrCode = 0;  // message id
  TZXSkipTypes FSkipCode = StNoSkip;
  std::u16string FErrMessage;  // the failure's message, with the system's reason if any
};

class TZXCore {
 public:
  explicit TZXCore(TZXEvents& events);
  TZXCore(const TZXCore&) = delete;
  TZXCore& operator=(const TZXCore&) = delete;
  virtual ~TZXCore() = default;

  // The component's events and its lists of entry patterns.
  TZXEvents& Events() { return FEvents; }

  // Message table.
  bool EnsureMessageTable();  // loads the default table when it holds fewer than 223 texts
  std::u16string ZipLoadStr(int id);
  std::u16string ZipFmtLoadStr(int id, const std::vector<ZXFmtArg>& args);

  // Recording and delivery.
  void ReportMessage(int code, std::u16string message);
  void ReportMsg(int id, const std::vector<ZXFmtArg>& args);
  void Inform(const std::u16string& text);
  void InformFmt(std::u16string_view fmt, const std::vector<ZXFmtArg>& args);
  void InformSys(const std::u16string& text);
  void Trace(const std::u16string& text);
  void TraceFmt(std::u16string_view fmt, const std::vector<ZXFmtArg>& args);
  bool IsVerbose() const { return FVerbosity > ZvOff; }
  bool IsTrace() const { return FVerbosity > ZvVerbose; }

  // Showing errors.
  void ShowAndReport(const std::u16string& message, int code, bool display);
  std::u16string ErrMsg(int code);
  void ShowError(int code);
  int ShowErrorEx(int id, int position, int unit);
  void ShowExceptionError(const std::exception& e);
  void ShowMessage(int code, const std::u16string& extra);
  void ShowFmtMessage(int id, const std::vector<ZXFmtArg>& args, bool display);
  int PrepareErrMsg(int id, const std::vector<ZXFmtArg>& args, int unit, int position);
  // As PrepareErrMsg, with ": " and the details after the formatted text.
  int PrepareErrDetails(int id, const std::vector<ZXFmtArg>& args, const std::u16string& details,
                        int unit, int position);
  // The text of a failure: its prepared message, or the table's text for its id.
  std::u16string ReasonOf(int code);
  // Raises EZXError for an id or extended code, with its (possibly prepared) message.
  [[noreturn]] void RaiseError(int code);

  // Boxes.
  int ZipMessageDialog(const std::u16string& title, std::u16string& message, TMsgDlgButtons buttons,
                       int context);
  std::u16string GetExtrPassword(TMsgDlgBtn& response);

  // Keep-alive and cancellation.
  bool KeepAlive();
  void CheckCancel();        // the body's check: raises EZXAbort
  void WorkerCheckCancel();  // a worker's check: raises EZXError with the cancel id
  bool Skipping(const std::u16string& item, TZXSkipTypes kind, int code);

  std::vector<std::u16string> FMessageStrs;
  TZXEvents& FEvents;
  TZXErrors FErrors;
  int FStoredError = -1;
  std::u16string FStoredErrMsg;
  int FCancel = 0;
  TZXSkipAborts FNoSkipping{StDupName, StReadError};
  bool FNotMainThread = false;
  std::vector<std::pair<std::u16string, TZXProblemItem>> FProblemList;
  bool FUnattended = false;
  TZXVerbosity FVerbosity = ZvOff;
  bool FDestroying = false;
};

// Prepares a formatted message for an id and gives the extended code that carries it.
#define ZX_PREP(body, id, ...) (body).PrepareErrMsg((id), {__VA_ARGS__}, ZX_UNIT, __LINE__)

bool IsMainThread();

}  // namespace zorn::zip
