// A click on an install panel: the chosen program's folders, the process's Path, the
// connection keys of its configuration file, the confirmation, FTP_EXEC and the run.
#include "app/CM_Installer10.h"
#include "login/InstallConfigFile.h"
#include "login/Programs.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"

namespace login = zorn::login;

// A label selects the program of the panel it sits on; a panel its own.
static int ProgramIndexOf(const zorn::ui::Control& sender) {
  if (dynamic_cast<const zorn::ui::Label*>(&sender)) return sender.Parent() ? sender.Parent()->Tag() : 0;
  if (dynamic_cast<const zorn::ui::Panel*>(&sender)) return sender.Tag();
  return 0;
}

void TCMInstaller::pnl_CorpInstallClick(zorn::ui::Control& sender) {
  // The panels stay clickable while a run pumps messages; its folders must not change.
  if (lb_Installing) return;
  const int index = ProgramIndexOf(sender);
  if (login::FixProgramFolders(index)) gs_LocalIp = GetLocalIP();
  login::CreateFolderPath(gs_ProgramDir);
  login::SetProcessPath(gs_ProgramDir);
  const std::u16string ini = login::InstallConfigPath();
  login::WriteInstallConfig(ini, index, {lbl_Vendor->Caption(), cmb_InOut->Caption()});

  const login::ProgramInfo* program = login::ProgramOf(index);
  if (!program || !zorn::ui::AskYesNo(std::u16string(program->question))) return;
  login::WriteProgramExec(ini, index);
  gi_ProgramIndex = index;
  RunInstall(index, false);
}
