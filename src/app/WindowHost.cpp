// The window's answers to an installation run. Once the window is to close (a close request
// during the run), the run's boxes and questions are not shown: the run stops and ends.
#include "app/WindowHost.h"

#include "settings/RunValues.h"
#include "ui/Dialogs.h"

using zorn::run::NoticeKind;
using zorn::run::RunPhase;

// The window asks its own retry question (TCMInstaller::AskRetry).
bool WindowRunHost::AskRetry(const std::u16string&) { return window_.AskRetry(); }

bool WindowRunHost::AskToAllow(const std::u16string& question) {
  return !window_.lb_CloseRequested && zorn::ui::AskYesNo(question);
}

void WindowRunHost::Notice(NoticeKind kind, const std::u16string& text) {
  if (window_.lb_CloseRequested) return;
  switch (kind) {
    case NoticeKind::Info:
      return zorn::ui::ShowInfo(text);
    case NoticeKind::Plain:
      return zorn::ui::ShowPlain(text);
    case NoticeKind::Fault:
      return zorn::ui::ShowErrorBox(text);
  }
}

void WindowRunHost::Phase(RunPhase phase) {
  if (phase == RunPhase::Working) return window_.SetButtonMode(1);
  window_.pbFile->SetPosition(0);
  window_.pbFile->SetMinimum(0);
  // Each run's total bar counts its own transfers only.
  gd_TotalDone = 0;
  window_.pbTotal->SetPosition(0);
  window_.SetButtonMode(2);
}

void WindowRunHost::Step(const std::u16string& text) { window_.lblFile->SetCaption(text); }

void WindowRunHost::Status(const std::u16string& text) { window_.ShowStatus(text); }

void WindowRunHost::FileSize(double bytes) { window_.pbFile->SetMaximum(bytes); }

void WindowRunHost::TotalSize(double bytes) { window_.pbTotal->SetMaximum(bytes); }

bool WindowRunHost::StopRequested() { return gb_StopRequested; }

void WindowRunHost::Stopped() { window_.ResetAfterStop(); }

void WindowRunHost::AttemptBegins() {
  // Every attempt starts with the stop button ready to stop it (a retry's too).
  gb_StopRequested = false;
  window_.btn_Stop->SetCaption(kStopCaption);
  window_.btn_Stop->SetTag(kStopTag);
}

std::unique_ptr<zorn::zip::TZipExtractor> WindowRunHost::TakeExtractor() {
  return std::move(window_.ZipExtractor);
}
