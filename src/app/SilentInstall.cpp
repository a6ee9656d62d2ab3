// The unattended run: the same steps as the window's, driven from here, with a box answerer
// in place of the operator.
#include "app/SilentInstall.h"

#include "app/CM_Installer10.h"
#include "app/StartOptions.h"
#include "base/Hooks.h"
#include "deploy/DeployPort.h"
#include "deploy/ExitCodes.h"
#include "deploy/InstallLog.h"
#include "settings/CM_GVar.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace deploy = zorn::deploy;
using deploy::ExitCode;
using deploy::LogStep;
using Kind = zorn::ui::BoxAnswerer::Kind;

namespace {

// The answers of a careful operator: install, yes; the retry question, yes twice, then no.
// Every box's text goes to the log; the last information or error text is kept as the
// reason of a failure.
class UnattendedAnswers : public zorn::ui::BoxAnswerer {
 public:
  static constexpr int kRetries = 2;

  bool Answer(Kind kind, const std::u16string& text, const std::u16string&) override {
    bool yes = true;
    std::u16string answer = u"OK";
    if (kind == Kind::InfoQuestion) {  // the retry question
      yes = retries_ < kRetries;
      if (yes) ++retries_;
      answer = yes ? u"yes (retry " + zorn::U16(std::to_string(retries_)) + u" of " +
                         zorn::U16(std::to_string(kRetries)) + u")"
                   : u"no (retries used up)";
    } else if (kind == Kind::Question) {
      answer = u"yes";
    } else {
      lastMessage_ = text;
    }
    LogStep(u"box: " + text + u" -> " + answer);
    return yes;
  }

  const std::u16string& LastMessage() const { return lastMessage_; }

 private:
  int retries_ = 0;
  std::u16string lastMessage_;
};

UnattendedAnswers& Answers() {
  static UnattendedAnswers answers;
  return answers;
}

std::u16string Reason(const std::u16string& fallback) {
  const std::u16string& last = Answers().LastMessage();
  return deploy::InstallLog::Get().Masked(last.empty() ? fallback : last);
}

}  // namespace

void AnswerBoxesUnattended() {
  zorn::ui::SetBoxAnswerer(&Answers());
  // The extractor's own boxes, too.
  zorn::SetUnattendedNote([](const std::u16string& caption, const std::u16string& text) {
    LogStep(u"box: " + caption + u": " + text + u" -> default answer");
  });
}

void ApplyStartOptions(TCMInstaller& installer, const deploy::DeployOptions& options) {
  if (!options.user.empty()) installer.txt_UserID->SetCaption(options.user);
  if (options.inner) installer.cmb_InOut->SetItemIndex(*options.inner ? 1 : 0);
  if (options.ftpActive) {
    gb_FtpPassive = false;
    installer.chk_Passive->SetChecked(false);
  }
  if (options.allUsers) installer.li_LinkFolder = CSIDL_COMMON_DESKTOPDIRECTORY;
  installer.ls_SourceDir = options.source;
}

int RunUnattended(TCMInstaller& installer, const deploy::DeployOptions& options) {
  const deploy::PasswordSource password =
      deploy::ResolvePassword(options, deploy::port::Environment, deploy::port::ReadFirstLine);
  if (!password.error.empty()) return EndWith(ExitCode::BadCommandLine, password.error);
  deploy::InstallLog::Get().AddSecret(password.password);

  ApplyStartOptions(installer, options);
  installer.txt_Password->SetCaption(password.password);

  zorn::ui::RunEvent([&] { installer.btn_LoginClick(*installer.btn_Login); });
  switch (installer.lastLogin) {
    case TCMInstaller::LoginOutcome::Accepted:
      break;
    case TCMInstaller::LoginOutcome::Refused:
      return EndWith(ExitCode::VerificationRefused, Reason(u"verification refused"));
    default:
      return EndWith(ExitCode::Failed, Reason(u"the customer service did not answer"));
  }

  auto* panel = installer.InstallPanels()[static_cast<size_t>(options.program)];
  if (!options.layout.empty()) {
    bool laidOut = false;
    zorn::ui::RunEvent([&] { laidOut = installer.RunLayout(options.program, options.layout); });
    return laidOut ? EndWith(ExitCode::Installed, u"layout complete in " + options.layout)
                   : EndWith(ExitCode::Failed, Reason(u"layout not complete"));
  }
  // The window's own selection: folders, configuration keys, the question, the run.
  zorn::ui::RunEvent([&] { installer.pnl_CorpInstallClick(*panel); });
  // A run that completes closes the window; anything else left it open.
  if (::IsWindow(installer.Handle()))
    return EndWith(ExitCode::Failed, Reason(u"the installation did not complete"));
  if (installer.lb_RestartNeeded)
    return EndWith(ExitCode::RestartRequired, u"files in use are replaced at the next restart");
  return EndWith(ExitCode::Installed, deploy::ProgramNameOf(options.program) + u" installed");
}
