// A layout (/LAYOUT): the program's library and archives downloaded into a folder, each
// checked against the server's size and its signed digest list (copied beside them when the
// server has one), and a record of their sizes left beside, so that other PCs
// install from the folder (/SOURCE) without the customer's WAN link. Nothing is installed.
#include "app/CM_Installer10.h"
#include "app/RunFiles.h"
#include "deploy/InstallLog.h"
#include "install/InstallPrograms.h"
#include "login/InstallConfigFile.h"
#include "settings/CM_CVar.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"

namespace install = zorn::install;
using zorn::deploy::LogStep;

bool TCMInstaller::RunLayout(int programIndex, const std::u16string& folderText) {
  const install::InstallProgram* program = install::InstallProgramOf(programIndex);
  if (!program) return false;
  std::u16string folder = folderText;
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  lb_Installing = true;
  zorn::sys::scope_exit endOfRun([&] { lb_Installing = false; });

  SetButtonMode(1);
  ChooseFileServer();
  LogStep(u"layout of " + std::u16string(program->shortcutName) + u" into " + folder);
  if (!ConnectFileServer()) return false;
  zorn::login::CreateFolderPath(folder);

  std::vector<std::u16string> files{install::kLibraryFile};
  if (program->installsSystem) files.push_back(cs_SystemZip);
  files.push_back(program->archive);
  zorn::app::RunFiles run(IdFTP1, chk_Passive->Checked(), u"");
  SetButtonMode(2);
  for (const std::u16string& name : files) {
    lblFile->SetCaption(name);
    if (!run.Fetch(name, folder + name)) return false;
    // The same check a source folder's copy must pass later: the server's size.
    const auto expected = run.ServerSize(name);
    const auto size = zorn::app::LocalFileSize(folder + name);
    if (!expected || size != expected) {
      zorn::ui::ShowInfo(u"배치 폴더의 파일이 서버의 파일과 다릅니다: " + folder + name);
      return false;
    }
  }
  // The server's digest list and signature go with the files; each file must pass them.
  run.FetchReleaseList(folder);
  for (const std::u16string& name : files) {
    if (const std::u16string refusal = zorn::app::ReleaseRefusal(folder + name); !refusal.empty()) {
      zorn::ui::ShowInfo(refusal);
      return false;
    }
  }
  if (!zorn::app::WriteLayoutRecord(folder, files)) {
    zorn::ui::ShowInfo(u"배치 폴더에 기록을 쓸 수 없습니다: " + folder + zorn::app::kLayoutRecord);
    return false;
  }
  LogStep(u"layout complete: " + folder);
  return true;
}
