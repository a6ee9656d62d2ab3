// What the operator can do to an installation run while it goes: the run's state around its
// steps, the retry question, and a close request, which stops the run as the stop button
// does and closes the window once the run has ended. The login button rests during a run.
#include "app/CM_Installer10.h"
#include "base/Hooks.h"
#include "install/InstallMessages.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"

RunOutcome TCMInstaller::RunInstall(int programIndex, bool withoutConnecting) {
  if (lb_Installing) return RunSteps(programIndex, withoutConnecting);  // a retry's run
  BeginRun();
  // Once the window is to close, the errors of the stopped transfer are not shown.
  zorn::PlainMessageSink shown = zorn::SetPlainMessageSink({});
  zorn::SetPlainMessageSink([this, shown](const std::u16string& text) {
    if (!lb_CloseRequested && shown) shown(text);
  });
  RunOutcome outcome;
  {
    zorn::sys::scope_exit end([this, &shown] {
      zorn::SetPlainMessageSink(shown);
      EndRun();
    });
    outcome = RunSteps(programIndex, withoutConnecting);
  }
  if (lb_CloseRequested && outcome != RunOutcome::Installed) {
    Close();
    return RunOutcome::Closed;
  }
  return outcome;
}

void TCMInstaller::BeginRun() {
  lb_Installing = true;
  lb_CloseRequested = false;
  lb_RunFinished = false;
  // Neither a click nor its accelerator (shared with the stop button) logs in during a run:
  // a login would rewrite the settings the run reads.
  btn_Login->SetEnabled(false);
}

void TCMInstaller::EndRun() {
  lb_Installing = false;
  if (::IsWindow(btn_Login->Handle())) btn_Login->SetEnabled(true);
}

bool TCMInstaller::FormCloseQuery() {
  if (!lb_Installing || lb_RunFinished) return true;
  // A transfer ends at its next progress event, an unpack after the entry being written;
  // then the run ends without its questions and the window closes.
  lb_CloseRequested = true;
  gb_StopRequested = true;
  return false;
}

RunOutcome TCMInstaller::AskRetry() {
  if (lb_CloseRequested || !zorn::ui::AskInfoYesNo(zorn::install::kMsgRetry) || lb_CloseRequested)
    return RunOutcome::NotInstalled;
  return RunInstall(gi_ProgramIndex, true);
}
