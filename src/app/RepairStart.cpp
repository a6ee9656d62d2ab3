// Where the program a repair puts right is installed.
#include "app/RepairStart.h"

#include "app/StartOptions.h"
#include "deploy/ExitCodes.h"
#include "deploy/InstallLog.h"
#include "install/InstallPrograms.h"
#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "run/Repair.h"
#include "settings/CM_GVar.h"
#include "ui/Dialogs.h"

// Settles the place of a repair before the run itself begins. The root from the options and the
// program's own folder is only a starting point for the search. What the search finds replaces
// options.root, so ApplyStartOptions and RunUnattended must read the options after this call.
std::optional<int> PrepareRepair(zorn::deploy::DeployOptions& options) {
  if (!options.repair) return std::nullopt;
  namespace run = zorn::run;
  const std::u16string chosen =
      run::ChooseInstallRoot(gs_ExeDir, options.root, run::SystemPlaceFacts());
  const run::RepairTarget target = run::FindInstallationToRepair(options.program, chosen);
  if (target.error.empty()) {
    options.root = target.root;
    zorn::deploy::LogStep(u"repair of " + zorn::deploy::ProgramNameOf(options.program) +
                          u" installed under " + target.root);
    return std::nullopt;
  }
  const std::u16string shown(zorn::install::InstallProgramOf(options.program)->shortcutName);
  // The box names the program by its shortcut, while the exit reason carries the search's error
  // alone.
  zorn::ui::ShowInfo(shown + u" 프로그램을 복구할 수 없습니다.\r" + target.error);
  return EndWith(zorn::deploy::ExitCode::Failed, target.error);
}
