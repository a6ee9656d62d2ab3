// The uninstall command's confirmation, outcome box and exit code.
#include "app/UninstallStart.h"

#include "app/StartOptions.h"
#include "deploy/ExitCodes.h"
#include "deploy/InstallLog.h"
#include "install/InstallPrograms.h"
#include "run/Uninstall.h"
#include "ui/Dialogs.h"

namespace deploy = zorn::deploy;
namespace run = zorn::run;
using deploy::ExitCode;

namespace {

// The lookup's result is dereferenced unchecked, so the program must be one that InstallProgramOf
// knows.
std::u16string ProgramShown(int program) {
  return std::u16string(zorn::install::InstallProgramOf(program)->shortcutName);
}

// What the operator reads after the removal (the log keeps the details).
std::u16string OutcomeText(const run::RunOutcome& outcome, int program) {
  const std::u16string name = ProgramShown(program);
  // A removal reuses the installation's results: Installed here means removed, and
  // InstalledRestartNeeded means that files in use go at the next restart.
  switch (outcome.result) {
    case run::RunResult::Installed:
      return name + u" 프로그램을 제거 하였습니다.";
    case run::RunResult::InstalledRestartNeeded:
      return name + u" 프로그램을 제거 하였습니다.\r사용 중인 파일은 다시 시작할 때 삭제됩니다.";
    default:
      break;
  }
  // This reason gets its own text and must be tested before the general one, which would append
  // the raw reason to a message about a partial removal.
  if (outcome.reason == run::kNoRecordReason)
    return name + u" 프로그램의 설치 기록이 없어 제거할 수 없습니다.\r"
                  u"(이 설치는 설치 기록을 남기기 전의 설치 프로그램으로 설치되었습니다. "
                  u"아무 것도 삭제하지 않았습니다.)";
  return name + u" 프로그램을 모두 제거하지 못했습니다.\r" + outcome.reason;
}

}  // namespace

int RunUninstallation(const deploy::DeployOptions& options) {
  // With /SILENT the question is never evaluated. A "No" returns before RunUninstall is called, so
  // nothing has been removed at that point.
  if (!options.silent &&
      !zorn::ui::AskYesNo(ProgramShown(options.program) + u" 프로그램을 제거 하시겠습니까?"))
    return EndRemovalWith(ExitCode::Stopped, u"the removal was not confirmed");
  const run::RunOutcome outcome = run::RunUninstall(options.program);
  // The box comes before the outcome line, so that line is logged only once the operator has
  // closed it.
  if (!options.silent) zorn::ui::ShowInfo(OutcomeText(outcome, options.program));
  switch (outcome.result) {
    case run::RunResult::Installed:
      return EndRemovalWith(ExitCode::Installed, outcome.reason);
    case run::RunResult::InstalledRestartNeeded:
      return EndRemovalWith(ExitCode::RestartRequired, outcome.reason);
    case run::RunResult::Stopped:
      return EndRemovalWith(ExitCode::Stopped, outcome.reason);
    // Both end in the Failed exit code below; the reason in the log line is what tells them apart.
    case run::RunResult::Refused:
    case run::RunResult::Failed:
      break;
  }
  return EndRemovalWith(ExitCode::Failed, outcome.reason);
}
