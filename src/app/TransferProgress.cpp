// The FTP client's status and work events on the window (progress bars, status line) and
// the stop/retry button. The events pump the message queue, which is what lets a press of
// the stop button reach the window while a download runs.
#include "app/CM_Installer10.h"
#include "base/Error.h"
#include "settings/RunValues.h"
#include "ui/Application.h"
#include "util/TransferProgress.h"

void TCMInstaller::BindTransferEvents() {
  using zorn::net::FtpStatus;
  using zorn::net::WorkMode;
  IdFTP1.OnStatus = [this](FtpStatus status, const std::u16string& text) {
    IdFTP1Status(IdFTP1, status, text);
  };
  IdFTP1.OnWorkBegin = [this](WorkMode mode, int64_t expected) {
    IdFTP1WorkBegin(IdFTP1, mode, expected);
  };
  IdFTP1.OnWork = [this](WorkMode mode, int64_t count) { IdFTP1Work(IdFTP1, mode, count); };
  IdFTP1.OnWorkEnd = [this](WorkMode mode) { IdFTP1WorkEnd(IdFTP1, mode); };
  btn_Stop->OnClick = [this](zorn::ui::Control& sender) { btn_StopClick(sender); };
}

void TCMInstaller::IdFTP1Status(zorn::net::FtpClient&, zorn::net::FtpStatus status,
                                const std::u16string& text) {
  using zorn::net::FtpStatus;
  zorn::ui::Application::Get().ProcessMessages();
  ShowStatus(text);
  switch (status) {
    case FtpStatus::Connecting:
      ShowStatus(u"서버에 접속 중입니다...");
      break;
    case FtpStatus::Connected:
      ShowStatus(u"서버에 접속 되었습니다.");
      break;
    case FtpStatus::Disconnecting:
      ShowStatus(u"서버에 접속 해제 중입니다...");
      break;
    case FtpStatus::Disconnected:
      ShowStatus(u"서버에 접속 해제 되었습니다.");
      break;
  }
  lblStatus->SetCaption(text);  // the client's own text stays, without pumping
}

void TCMInstaller::IdFTP1Work(zorn::net::FtpClient&, zorn::net::WorkMode mode, int64_t count) {
  if (gb_StopRequested) AbortTransfer();
  zorn::ui::Application::Get().ProcessMessages();
  if (pbFile->Enabled()) {
    pbFile->SetPosition(static_cast<double>(count));
    lblStatus->SetCaption(zorn::TransferStatusText(mode, pbFile->Position(), pbFile->Maximum()));
    ::UpdateWindow(lblStatus->Handle());
  }
  pbTotal->SetPosition(pbFile->Position() + gd_TotalDone);
  ::UpdateWindow(pbTotal->Handle());
}

void TCMInstaller::IdFTP1WorkBegin(zorn::net::FtpClient&, zorn::net::WorkMode, int64_t) {}

void TCMInstaller::IdFTP1WorkEnd(zorn::net::FtpClient&, zorn::net::WorkMode) {
  gd_TotalDone = pbTotal->Position();
}

void TCMInstaller::btn_StopClick(zorn::ui::Control&) {
  // While a run goes the button stops it, whatever its caption says (a retry's run starts
  // with it reading "중단(&A)" again).
  if (btn_Stop->Tag() == kStopTag || lb_Installing) {
    gb_StopRequested = true;
    btn_Stop->SetCaption(kRetryCaption);
    btn_Stop->SetTag(kRetryTag);
  } else {
    gb_StopRequested = false;
    btn_Stop->SetCaption(kStopCaption);
    btn_Stop->SetTag(kStopTag);
    RunInstall(gi_ProgramIndex, false);
  }
}

void TCMInstaller::ResetAfterStop() {
  for (zorn::ui::ProgressBar* bar : {pbFile, pbTotal}) {
    bar->SetPosition(0);
    bar->SetMaximum(100);
  }
  lblFile->SetCaption(u"");
  lblStatus->SetCaption(u"");
  gb_StopRequested = false;
  SetButtonMode(1);
}

void TCMInstaller::AbortTransfer() {
  IdFTP1.Abort();
  ResetAfterStop();
  throw zorn::AbortError();
}
