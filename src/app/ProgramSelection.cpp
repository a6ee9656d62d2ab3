// A click on an install panel: the chosen program's folders, the process's Path, the
// connection keys of its configuration file, the confirmation, FTP_EXEC and the run.
#include "app/ProgramSelection.h"

#include "app/CM_Installer10.h"
#include "app/LocalAddress.h"
#include "login/InstallConfigFile.h"
#include "login/Programs.h"
#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"

namespace login = zorn::login;

bool SelectProgram(int index, const std::u16string& driveRoot, const login::ConfigInputs& inputs,
                   const std::function<bool(const std::u16string& question)>& confirm) {
  if (login::FixProgramFolders(index, driveRoot)) gs_LocalIp = LocalIPv4Address();
  const login::ProgramInfo* program = login::ProgramOf(index);
  if (!program) return false;
  login::CreateFolderPath(gs_ProgramDir);
  login::SetProcessPath(gs_ProgramDir);
  const std::u16string ini = login::InstallConfigPath();
  login::WriteInstallConfig(ini, index, inputs);
  if (!confirm(std::u16string(program->question))) return false;
  login::WriteProgramExec(ini, index);
  gi_ProgramIndex = index;
  return true;
}

// A label selects the program of the panel it sits on; a panel its own.
static int ProgramIndexOf(const zorn::ui::Control& sender) {
  if (dynamic_cast<const zorn::ui::Label*>(&sender))
    return sender.Parent() ? sender.Parent()->Tag() : 0;
  if (dynamic_cast<const zorn::ui::Panel*>(&sender)) return sender.Tag();
  return 0;
}

namespace {

// What a selection changes before its question: the folders, the Path and the local address.
// A declined selection puts them back, so that a later press of the retry button installs
// the program it names into that program's own folders.
struct SelectionState {
  std::u16string driveRoot = cs_DriveRoot, programDir = gs_ProgramDir, modulesDir = gs_ModulesDir,
                 localIp = gs_LocalIp;
  bool hadPath = ::GetEnvironmentVariableW(L"Path", nullptr, 0) > 0;
  std::wstring path = ProcessPath();

  void Restore() const {
    cs_DriveRoot = driveRoot;
    gs_ProgramDir = programDir;
    gs_ModulesDir = modulesDir;
    gs_LocalIp = localIp;
    ::SetEnvironmentVariableW(L"Path", hadPath ? path.c_str() : nullptr);
  }

  static std::wstring ProcessPath() {
    const DWORD size = ::GetEnvironmentVariableW(L"Path", nullptr, 0);
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(L"Path", value.data(), size);
    value.resize(n < size ? n : 0);
    return value;
  }
};

}  // namespace

void TCMInstaller::pnl_CorpInstallClick(zorn::ui::Control& sender) {
  ChooseProgram(ProgramIndexOf(sender));
}

void TCMInstaller::ChooseProgram(int index) {
  // The panels stay clickable while a run pumps messages; its folders must not change.
  if (lb_Installing) return;
  const SelectionState before;
  const std::u16string root =
      zorn::run::ChooseInstallRoot(gs_ExeDir, ls_RootDir, zorn::run::SystemPlaceFacts());
  bool chosen = false;
  try {
    chosen = SelectProgram(index, root, {lbl_Vendor->Caption(), cmb_InOut->Caption()},
                           [](const std::u16string& q) { return zorn::ui::AskYesNo(q); });
  } catch (...) {  // the program's folder cannot be made: the error box says why
    before.Restore();
    throw;
  }
  if (!chosen) {
    if (login::ProgramOf(index)) before.Restore();
    return;
  }
  RunInstall(index, false);
}
