// The component as its layers see it: each event call goes to the component's handler, with
// the component as the sender; its lists of entry patterns and verbosity.
#include "zip/ZipExtrEvents.h"

namespace zorn::zip {

// Passes each call from the body's layers on to the std::function of the same event in the
// component, if one is assigned. Handlers answer through reference parameters, so without a
// handler the caller's preset values stand. Dialog, CheckTerminate, Skipped and PasswordError also
// return whether a handler was called, which lets the caller tell "nobody answered" from an answer
// equal to the preset. The pattern lists are returned by reference, so changes made by the layers
// land directly in the component.
std::vector<std::u16string>& TZipExtractor::TEvents::SpecArgs() { return z_.FSpecArgs; }
std::vector<std::u16string>& TZipExtractor::TEvents::SpecArgsExcl() { return z_.FSpecArgsExcl; }

TZXVerbosity TZipExtractor::TEvents::Verbosity() const {
  // Trace wins over verbose: with both flags set the result is ZvTrace.
  return z_.Trace() ? ZvTrace : z_.Verbose() ? ZvVerbose : ZvOff;
}

void TZipExtractor::TEvents::Progress(TZXProgressDetails& details) {
  if (z_.OnProgress) z_.OnProgress(z_, details);
}

void TZipExtractor::TEvents::Message(int errCode, const std::u16string& text) {
  if (z_.OnMessage) z_.OnMessage(z_, errCode, text);
}

// Tells only whether a handler is assigned, without calling it.
bool TZipExtractor::TEvents::HasMessage() const { return static_cast<bool>(z_.OnMessage); }

void TZipExtractor::TEvents::LoadStr(int ident, std::u16string& text) {
  // The one handler here that is called without the component as sender. The text passed in stays
  // as it is unless the handler replaces it.
  if (z_.OnLoadStr) z_.OnLoadStr(ident, text);
}

bool TZipExtractor::TEvents::Dialog(const std::u16string& title, std::u16string& msg,
                                    int& result, TMsgDlgButtons buttons) {
  // False means that no handler was there and that msg and result are untouched.
  if (!z_.OnZipDialog) return false;
  z_.OnZipDialog(z_, title, msg, result, buttons);
  return true;
}

void TZipExtractor::TEvents::Tick() {
  if (z_.OnTick) z_.OnTick(z_);
}

bool TZipExtractor::TEvents::CheckTerminate(bool& abort) {
  if (!z_.OnCheckTerminate) return false;
  z_.OnCheckTerminate(z_, abort);
  // True says that the handler ran, not that it wants to stop; that answer is in abort.
  return true;
}

void TZipExtractor::TEvents::StateChange(TZXStates state, bool& noCursor) {
  if (z_.OnStateChange) z_.OnStateChange(z_, state, noCursor);
}

void TZipExtractor::TEvents::DirUpdate() {
  if (z_.OnDirUpdate) z_.OnDirUpdate(z_);
}

void TZipExtractor::TEvents::NewName(int seqNo) {
  if (z_.OnNewName) z_.OnNewName(z_, seqNo);
}

bool TZipExtractor::TEvents::Skipped(const std::u16string& forFile, TZXSkipTypes skipType,
                                     int& extError) {
  if (!z_.OnSkipped) return false;
  z_.OnSkipped(z_, forFile, skipType, extError);
  return true;
}

void TZipExtractor::TEvents::ExtractOverwrite(const std::u16string& forFile, bool isOlder,
                                              bool& doOverwrite, int dirIndex) {
  // Without a handler, doOverwrite keeps the decision the caller put in it.
  if (z_.OnExtractOverwrite) z_.OnExtractOverwrite(z_, forFile, isOlder, doOverwrite, dirIndex);
}

bool TZipExtractor::TEvents::HasSetExtName() const { return static_cast<bool>(z_.OnSetExtName); }

void TZipExtractor::TEvents::SetExtName(std::u16string& fileName, const std::u16string& baseDir,
                                        bool& isChanged) {
  if (z_.OnSetExtName) z_.OnSetExtName(z_, fileName, baseDir, isChanged);
}

void TZipExtractor::TEvents::CRC32Error(const std::u16string& forFile, uint32_t foundCRC,
                                        uint32_t expectedCRC, bool& doExtract) {
  if (z_.OnCRC32Error) z_.OnCRC32Error(z_, forFile, foundCRC, expectedCRC, doExtract);
}

bool TZipExtractor::TEvents::PasswordError(bool isZipAction, std::u16string& newPassword,
                                           const std::u16string& forFile, unsigned& repeatCount,
                                           TMsgDlgBtn& action) {
  // Returning false leaves newPassword, repeatCount and action as the caller set them.
  if (!z_.OnPasswordError) return false;
  z_.OnPasswordError(z_, isZipAction, newPassword, forFile, repeatCount, action);
  return true;
}

void TZipExtractor::TEvents::EntryDone(const TZXEntryOutcome& outcome) {
  if (z_.OnEntryDone) z_.OnEntryDone(z_, outcome);
}

}  // namespace zorn::zip
