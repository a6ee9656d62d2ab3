// What the operator can do to an installation run while it goes: the run's state around it,
// the retry question, and a close request, which stops the run as the stop button does and
// closes the window once the run has ended. The login button rests during a run.
#include "app/CM_Installer10.h"
#include "app/WindowHost.h"
#include "base/Error.h"
#include "base/Hooks.h"
#include "deploy/InstallLog.h"
#include "install/InstallMessages.h"
#include "run/InstallRun.h"
#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"

zorn::run::RunPlan TCMInstaller::MakeRunPlan(int programIndex) {
  const zorn::run::PlaceFacts facts = zorn::run::SystemPlaceFacts();
  // Throws when the machine's work folder cannot be made safe: the run's error box.
  const std::u16string work = zorn::run::PrepareWorkFolder(gs_ExeDir, ls_SourceDir, facts);
  zorn::run::RunPlan plan =
      zorn::run::PlanFromSettings(programIndex, cmb_InOut->ItemIndex() != 0,
                                  chk_Passive->Checked(), ls_SourceDir, work, li_LinkFolder);
  plan.requireSigned = lb_RequireSigned;
  plan.allowDowngrade = lb_AllowDowngrade;
  plan.repair = programIndex == li_RepairProgram;
  return plan;
}

zorn::run::RunOutcome TCMInstaller::RunInstall(int programIndex, bool /*withoutConnecting*/) {
  // A run goes already (a selection or a retry press pumped through it): it keeps the
  // connection and asks its own retry question.
  if (lb_Installing) return {zorn::run::RunResult::Failed, u"a run is going"};
  BeginRun();
  // Once the window is to close, the errors of the stopped transfer are not shown.
  zorn::PlainMessageSink shown = zorn::SetPlainMessageSink({});
  zorn::SetPlainMessageSink([this, shown](const std::u16string& text) {
    if (!lb_CloseRequested && shown) shown(text);
  });
  zorn::run::RunOutcome outcome;
  {
    zorn::sys::scope_exit end([this, &shown] {
      zorn::SetPlainMessageSink(shown);
      EndRun();
    });
    WindowRunHost host(*this);
    try {
      const zorn::run::RunPlan plan = MakeRunPlan(programIndex);
      outcome = zorn::run::RunInstall(plan, host);
    } catch (const zorn::Error& e) {  // no work folder that the run may use
      host.Notice(zorn::run::NoticeKind::Fault, e.Message());
      outcome = {zorn::run::RunResult::Failed, e.Message()};
    }
  }
  zorn::deploy::LogStep(u"run ended: " + outcome.reason);
  if (outcome.Installed()) {
    lb_RunFinished = true;
    Close();
  } else if (lb_CloseRequested) {
    Close();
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

bool TCMInstaller::AskRetry(const std::u16string& question) {
  return !lb_CloseRequested && zorn::ui::AskInfoYesNo(question) &&
         !lb_CloseRequested;
}
