// The unattended run: the verification, the selection's keys, the plan and the run, with the
// unattended host in place of the window and the operator.
#include "app/SilentInstall.h"

#include "app/CM_Installer10.h"
#include "app/ProgramSelection.h"
#include "app/SilentHost.h"
#include "app/StartOptions.h"
#include "app/UserVerification.h"
#include "base/Error.h"
#include "base/Hooks.h"
#include "deploy/DeployPort.h"
#include "deploy/ExitCodes.h"
#include "deploy/InstallLog.h"
#include "login/LoginMessages.h"
#include "run/InstallRun.h"
#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "settings/CM_GVar.h"
#include "ui/Edit.h"

namespace deploy = zorn::deploy;
namespace run = zorn::run;
using deploy::ExitCode;
using deploy::LogStep;
using Kind = zorn::ui::BoxAnswerer::Kind;

namespace {

// Carries a deployment run from its options to an exit code without an operator. RunUnattended
// resolves the password, verifies the user, and then either makes a layout or selects the program,
// prepares the work folder and installs. One SilentRunHost serves verification and run, and its
// notices pass through the shared Answers(), where failure reasons are picked up.
// ApplyStartOptions is the counterpart for the window: it puts the same options into the
// installer's controls and fields.
std::u16string Reason(const std::u16string& fallback) {
  // The fallback serves only while no text but questions has been answered; whichever is used
  // passes through the log's masking.
  const std::u16string& last = Answers().LastMessage();
  return deploy::InstallLog::Get().Masked(last.empty() ? fallback : last);
}

// The site's caption as the window's combo box shows it.
std::u16string SiteText(bool inner) { return inner ? u"내부" : u"외부"; }

// Refused and Failed leave the switch together and end with the same exit code. The repair flag
// changes only the wording of a success.
int EndWithOutcome(const run::RunOutcome& outcome, const SilentRunHost& host, int program,
                   bool repair = false) {
  switch (outcome.result) {
    case run::RunResult::Installed:
      return EndWith(ExitCode::Installed,
                     deploy::ProgramNameOf(program) + (repair ? u" repaired" : u" installed"));
    case run::RunResult::InstalledRestartNeeded:
      return EndWith(ExitCode::RestartRequired, u"files in use are replaced at the next restart");
    case run::RunResult::Stopped:
      return EndWith(ExitCode::Stopped, u"stopped by " + host.StopCause());
    case run::RunResult::Refused:
    case run::RunResult::Failed:
      break;
  }
  return EndWith(ExitCode::Failed, Reason(outcome.reason));
}

}  // namespace

// Answers() is a static of the process, so the pointer registered here stays valid, and these
// boxes draw on the same retry count as the host's questions.
void AnswerBoxesUnattended() {
  zorn::ui::SetBoxAnswerer(&Answers());
  // The extractor's own boxes, too.
  zorn::SetUnattendedNote([](const std::u16string& caption, const std::u16string& text) {
    LogStep(u"box: " + caption + u": " + text + u" -> default answer");
  });
}

void ApplyStartOptions(TCMInstaller& installer, const deploy::DeployOptions& options) {
  if (!options.user.empty())
    installer.txt_UserID->SetCaption(zorn::ui::AsTypedInUpperCase(options.user));
  // Without a value the combo box keeps its selection. Inner true selects index 1, which
  // MakeRunPlan reads as "not 0".
  if (options.inner) installer.cmb_InOut->SetItemIndex(*options.inner ? 1 : 0);
  // The check box must change along with the global: MakeRunPlan reads the box, the unattended
  // plan the global.
  if (options.ftpActive) {
    gb_FtpPassive = false;
    installer.chk_Passive->SetChecked(false);
  }
  if (options.allUsers) installer.li_LinkFolder = run::LinkFolder::AllUsers;
  installer.ls_SourceDir = options.source;
  installer.ls_RootDir = options.root;
  installer.lb_RequireSigned = options.requireSigned;
  installer.lb_AllowDowngrade = options.allowDowngrade;
  // MakeRunPlan compares this index with the program being run, so another program chosen in the
  // window is installed as usual.
  if (options.repair) installer.li_RepairProgram = options.program;
}

int RunUnattended(const deploy::DeployOptions& options) {
  // Taken out of the environment: nothing the run starts inherits it.
  const deploy::PasswordSource password = deploy::ResolvePassword(options);
  if (!password.error.empty()) return EndWith(ExitCode::BadCommandLine, password.error);
  // Registered before the verification, whose messages may end up in a logged reason.
  deploy::InstallLog::Get().AddSecret(password.password);

  // The ID as the window's field holds it: deployment scripts write it in either case.
  const std::u16string user = zorn::ui::AsTypedInUpperCase(options.user);
  // Constructing the host clears any earlier stop cause, so it is created once, ahead of the
  // verification, and kept to the end.
  SilentRunHost host;
  const UserVerification verification = VerifyUser(
      user, password.password,
      [&host](run::NoticeKind kind, const std::u16string& text) { host.Notice(kind, text); });
  switch (verification.result) {
    case UserVerification::Result::Accepted:
      break;
    case UserVerification::Result::Refused:
      return EndWith(ExitCode::VerificationRefused, Reason(u"verification refused"));
    case UserVerification::Result::NoAnswer:
      return EndWith(ExitCode::Failed, Reason(u"the customer service did not answer"));
  }
  host.Notice(run::NoticeKind::Info, zorn::login::MsgVerified(user));
  // A close request that arrived during the verification waits in the message queue; this call
  // pumps it before anything is selected or installed.
  if (host.StopRequested()) return EndWith(ExitCode::Stopped, u"stopped by " + host.StopCause());

  const bool inner = options.inner.value_or(false);
  // Must come before either plan is built, since both take the global as an argument.
  if (options.ftpActive) gb_FtpPassive = false;
  const run::PlaceFacts facts = run::SystemPlaceFacts();
  const std::u16string root = run::ChooseInstallRoot(gs_ExeDir, options.root, facts);
  const run::LinkFolder links =
      options.allUsers ? run::LinkFolder::AllUsers : run::LinkFolder::ThisUser;

  // A layout returns before SelectProgram, so no selection is made for it. Its plan has no source
  // folder and uses the layout folder as the work folder.
  if (!options.layout.empty()) {
    run::RunPlan plan =
        run::PlanFromSettings(options.program, inner, gb_FtpPassive, u"", options.layout, links);
    plan.requireSigned = options.requireSigned;
    const run::RunOutcome outcome = run::RunLayout(plan, options.layout, host);
    // A finished layout reports its own reason; EndWithOutcome would say that the program was
    // installed.
    if (outcome.result == run::RunResult::Installed)
      return EndWith(ExitCode::Installed, outcome.reason);
    return EndWithOutcome(outcome, host, options.program);
  }

  // The selection as the window makes it: folders, configuration keys, the question.
  bool chosen = false;
  try {
    // The question goes to Answers() as Kind::Question, which is answered yes and uses up no
    // retry.
    chosen = SelectProgram(
        options.program, root, {verification.vendorCaption, SiteText(inner)},
        [](const std::u16string& q) { return Answers().Answer(Kind::Question, q, {}); });
  } catch (const zorn::Error& e) {  // the program's folder cannot be made
    return EndWith(ExitCode::Failed, e.Message());
  }
  if (!chosen) return EndWith(ExitCode::Failed, u"no program chosen");
  std::u16string work;
  try {
    // Prepared only after a successful selection, and before the plan, which needs the resulting
    // path.
    work = run::PrepareWorkFolder(gs_ExeDir, options.source, facts);
  } catch (const zorn::Error& e) {  // the machine's work folder cannot be made safe
    return EndWith(ExitCode::Failed, e.Message());
  }
  run::RunPlan plan =
      run::PlanFromSettings(options.program, inner, gb_FtpPassive, options.source, work, links);
  plan.requireSigned = options.requireSigned;
  plan.allowDowngrade = options.allowDowngrade;
  plan.repair = options.repair;
  return EndWithOutcome(run::RunInstall(plan, host), host, options.program, options.repair);
}
