// Message lookup, recording and delivery, the error box, the password question,
// keep-alive, cancellation and skipping.
#include "zip/ZXCore.h"

#include <thread>

#include "base/Hooks.h"
#include "zip/ZXPort.h"

namespace zorn::zip {
namespace {

// Carries the texts and decisions between the archive code and the user. Message ids become text
// through the table and the load event; ShowAndReport shows a box when allowed, and ReportMessage
// then records the first error and delivers each message to the handler. A detailed text prepared
// by PrepareErrMsg waits in FStoredErrMsg until ErrMsg takes it. Reporting also runs KeepAlive, so
// a cancel request can arrive during any report and takes effect at the next cancel check.
constexpr int ZX_UNIT = 1;

// Static initialisation runs on the thread that starts the program.
const std::thread::id g_mainThread = std::this_thread::get_id();

std::u16string ToText(int64_t v) { return ZXFormat(u"%d", {v}); }

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

TZXCore::TZXCore(TZXEvents& events) : FEvents(events) {}

// A table of fewer than 223 texts is replaced whole by the default one.
bool TZXCore::EnsureMessageTable() {
  if (FMessageStrs.size() < 223) FMessageStrs = DefaultMessageTable();
  return FMessageStrs.size() >= 223;
}

// The event may replace the table's text, but an empty replacement is ignored. The result is never
// empty: an id without a text, say 500, gives "Resource missing for 500".
std::u16string TZXCore::ZipLoadStr(int id) {
  id = MsgIdOf(id);
  EnsureMessageTable();
  std::u16string text;
  if (id == ZX_NoLanguageId) {
    text = u"Could not load language files";
  } else if (id < ZX_TableSlots) {
    text = id < static_cast<int>(FMessageStrs.size()) ? FMessageStrs[id]
                                                      : u"Could not load language files";
  }
  std::u16string replaced = text;
  FEvents.LoadStr(id, replaced);
  if (!replaced.empty()) text = std::move(replaced);
  if (text.empty()) text = u"Resource missing for " + ToText(id);
  return text;
}

std::u16string TZXCore::ZipFmtLoadStr(int id, const std::vector<ZXFmtArg>& args) {
  std::u16string text = ZipLoadStr(id);
  return text.empty() ? text : ZXFormat(text, args);
}

// Code 0 is plain information and is not recorded. Of several errors only the first is kept in
// FErrors, as the cause of the rest, yet the later ones are still delivered. The handler gets the
// bare id, while FErrors keeps the full code with its unit and position.
void TZXCore::ReportMessage(int code, std::u16string message) {
  const int id = MsgIdOf(code);
  if (id != 0) {
    if (message.empty()) message = ZipLoadStr(id);
    if (FErrors.Code() == 0) {
      FErrors.SetExtCode(code);
      FErrors.SetErrMessage(message);
    }
  }
  FEvents.Message(id, message);
  KeepAlive();
}

// Delivered with id 0, so the text of a numbered message does not count as an error.
void TZXCore::ReportMsg(int id, const std::vector<ZXFmtArg>& args) {
  const std::u16string text = ZipFmtLoadStr(id, args);
  FEvents.Message(0, text);
  KeepAlive();
}

void TZXCore::Inform(const std::u16string& text) {
  if (IsVerbose()) ReportMessage(0, text);
}

void TZXCore::InformFmt(std::u16string_view fmt, const std::vector<ZXFmtArg>& args) {
  if (IsVerbose()) ReportMessage(0, ZXFormat(fmt, args));
}

void TZXCore::InformSys(const std::u16string& text) {
  if (!IsVerbose()) return;
  // Read before the text is built, since further system calls could overwrite it.
  const uint32_t err = port::LastError();
  ReportMessage(0,
                text + u"  " + ZXFormat(u" [0x%x] %s", {int64_t{err}, port::SystemMessage(err)}));
}

void TZXCore::Trace(const std::u16string& text) {
  if (IsTrace()) ReportMessage(0, u"Trace: " + text);
}

void TZXCore::TraceFmt(std::u16string_view fmt, const std::vector<ZXFmtArg>& args) {
  if (IsTrace()) ReportMessage(0, u"Trace: " + ZXFormat(fmt, args));
}

// Unattended runs, aborts and cancellations get no box but are still reported. The box works on a
// copy, because ZipMessageDialog may change the text it is given.
void TZXCore::ShowAndReport(const std::u16string& message, int code, bool display) {
  const int id = MsgIdOf(code);
  if (display && !FUnattended && id != ZS_Abort && id != ZS_Canceled) {
    std::u16string text = message;
    ZipMessageDialog(u"", text, {mbOK}, ZX_ErrorContext);
  }
  ReportMessage(code, message);
}

// Uses up the prepared text: it is dropped even when another code is asked for, so an old detail
// cannot turn up under a later error.
std::u16string TZXCore::ErrMsg(int code) {
  std::u16string text =
      (code == FStoredError && !FStoredErrMsg.empty()) ? FStoredErrMsg : ZipLoadStr(code);
  FStoredErrMsg.clear();
  FStoredError = -1;
  return text;
}

void TZXCore::ShowError(int code) { ShowAndReport(ErrMsg(code), code, true); }

int TZXCore::ShowErrorEx(int id, int position, int unit) {
  const int code = unit > 0 ? ExtCode(id, unit, position) : id;
  ShowError(code);
  return code;
}

void TZXCore::ShowExceptionError(const std::exception& e) {
  int code;
  std::u16string message;
  if (const auto* zx = dynamic_cast<const EZXException*>(&e)) {
    code = zx->ExtErr();
    message = MsgIdOf(code) == ZS_Abort ? ZipLoadStr(ZS_Abort) : zx->Message();
  } else {
    code = ExtCode(ZS_Except, ZX_UNIT, __LINE__);
    const auto* err = dynamic_cast<const zorn::Error*>(&e);
    message = err ? err->Message() : Utf8ToUtf16(e.what());
  }
  ShowAndReport(message, code, true);
}

void TZXCore::ShowMessage(int code, const std::u16string& extra) {
  std::u16string text = ZipLoadStr(code);
  if (!extra.empty()) text += u": " + extra;
  ShowAndReport(text, code, true);
}

void TZXCore::ShowFmtMessage(int id, const std::vector<ZXFmtArg>& args, bool display) {
  ShowAndReport(ZipFmtLoadStr(id, args), id, display);
}

// The text is found again by the exact code returned here, unit and position included, so callers
// must pass that code on unchanged.
int TZXCore::PrepareErrMsg(int id, const std::vector<ZXFmtArg>& args, int unit, int position) {
  const int code = unit > 0 ? ExtCode(id, unit, position) : id;
  FStoredError = code;
  FStoredErrMsg = ZipFmtLoadStr(id, args);
  return code;
}

int TZXCore::PrepareErrDetails(int id, const std::vector<ZXFmtArg>& args,
                               const std::u16string& details, int unit, int position) {
  const int code = PrepareErrMsg(id, args, unit, position);
  if (!details.empty()) FStoredErrMsg += u": " + details;
  return code;
}

std::u16string TZXCore::ReasonOf(int code) {
  // The prepared message stays for whoever shows the error next.
  return (code == FStoredError && !FStoredErrMsg.empty()) ? FStoredErrMsg : ZipLoadStr(code);
}

void TZXCore::RaiseError(int code) {
  // A negative code already carries its unit and position and is kept; a plain id gets this unit
  // and position 0. The text is looked up under the code as given, because a prepared one is
  // stored under that.
  const int ext = code < 0 ? code : ExtCode(code, ZX_UNIT, 0);
  throw EZXError(ErrMsg(code), ext);
}

// The low 16 bits of the context are the number shown in a verbose caption, and the bits above
// choose the kind of box. For the password kind, message is the prompt on entry and the typed
// password on return.
int TZXCore::ZipMessageDialog(const std::u16string& title, std::u16string& message,
                              TMsgDlgButtons buttons, int context) {
  std::u16string caption = title.empty() ? port::ApplicationTitle() : title;
  if (IsVerbose()) caption = ZXFormat(u"%s   (%d)", {caption, int64_t{context & 0xFFFF}});
  if (int result = context; FEvents.Dialog(caption, message, result, buttons)) {
    // An answer outside 1 to 14 is no button, and the built-in box is shown instead.
    if (result >= 1 && result <= 14) return result;
  }
  int kind = (context >> 16) & 0x1F ? (context >> 16) & 0x7 : 0;
  // Kinds above 4 count as 4: a context of 0x70005 gives 7, then 4.
  if (kind > 4) kind = 4;
  port::ButtonCaptions captions;
  static constexpr int kCaptionIds[12] = {ZB_Yes,     ZB_No,       ZB_OK,      ZB_Cancel,
                                          ZB_Abort,   ZB_Retry,    ZB_Ignore,  ZB_CancelAll,
                                          ZB_NoToAll, ZB_YesToAll, ZS_Success, ZS_Success};
  // The button's number is the index, so the ids must stand in button order; the last two are
  // fillers this loop does not reach.
  for (int b = 0; b < 10; ++b) captions.text[b] = ZipLoadStr(kCaptionIds[b]);
  captions.text[static_cast<int>(mbHelp)] = u"&Help";
  captions.text[static_cast<int>(mbClose)] = u"&Close";
  const auto dialogKind = static_cast<TZXDialogKind>(kind);
  if (dialogKind == TZXDialogKind::Password) {
    std::u16string typed;
    const int result =
        port::ShowPasswordBox(port::MainWindow(), caption, message, buttons, captions, typed);
    // Cleared unless OK was pressed, so that the prompt is not taken for a password.
    message = result == mrOk ? typed : std::u16string();
    return result;
  }
  return port::ShowMessageBox(port::MainWindow(), caption, message, buttons, dialogKind, captions);
}

std::u16string TZXCore::GetExtrPassword(TMsgDlgBtn& response) {
  // Nobody can answer here, so the missing password is recorded as an error and the answer is
  // cancel.
  if (FUnattended) {
    ReportMessage(ExtCode(ZS_UnatExtPWMiss, ZX_UNIT, __LINE__), u"");
    response = mbCancel;
    return {};
  }
  std::u16string text = ZipLoadStr(ZS_EnterPassword);
  const int result =
      ZipMessageDialog(ZipLoadStr(ZS_Password), text, {mbOK, mbCancel, mbAll}, ZX_PasswordContext);
  switch (result) {
    case mrOk: response = mbOK; return text;
    case mrCancel: response = mbCancel; break;
    case mrAll: response = mbNoToAll; break;
    default: response = mbAbort; break;
  }
  return {};
}

// Returns whether a cancel was pending before the call. One that arrives during it shows only in
// FCancel, which is why the checks below read that field again.
bool TZXCore::KeepAlive() {
  const bool wasCancelled = FCancel != 0;
  FEvents.Tick();
  if (bool abort = FCancel != 0; FEvents.CheckTerminate(abort)) {
    // A handler answering false does not lift a cancel already set.
    if (abort) FCancel = ZS_Canceled;
  } else if (!FNotMainThread) {
    PumpMessages();
  }
  return wasCancelled;
}

void TZXCore::CheckCancel() {
  KeepAlive();
  if (FCancel != 0) throw EZXAbort();
}

// Raises an error carrying the cancel id, where CheckCancel throws EZXAbort.
void TZXCore::WorkerCheckCancel() {
  KeepAlive();
  if (FCancel != 0) RaiseError(ExtCode(FCancel, ZX_UNIT, __LINE__));
}

// Notes the problem under its original code, then returns true when the operation must stop. The
// sign of the verdict decides: code 29 gives 29 and goes on, but -29 and a stop when FNoSkipping
// holds the kind.
bool TZXCore::Skipping(const std::u16string& item, TZXSkipTypes kind, int code) {
  Inform(u"Skipped filespec " + item);
  FProblemList.push_back({item, {MsgIdOf(code), kind, ReasonOf(code)}});
  // Zero has no negative, so a forbidden skip without a code needs an id of its own to stop the
  // operation.
  if (FNoSkipping.Has(kind) && code == 0) code = ZS_NoSkipping;
  int verdict = code < 0 ? -code : code;
  if (verdict != 0 && FNoSkipping.Has(kind)) verdict = -verdict;
  if (!FEvents.Skipped(item, kind, verdict) && IsVerbose() && FEvents.HasMessage()) {
    FEvents.Message(MsgIdOf(code),
                    ZipFmtLoadStr(ZS_Skipped, {item, int64_t{static_cast<int>(kind)}}));
  }
  return verdict < 0;
}

}  // namespace zorn::zip
