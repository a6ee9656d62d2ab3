// The installation run: connection, the library file, the system and program archives with
// their progress, unpacking, fonts, the FTP keys of the configuration file, the Path,
// registration of the controls the run unpacked, the desktop shortcut, the updater, and
// closing. A failed or stopped download or unpack asks the retry question, which runs the
// installation again on the open connection.
#include "app/CM_Installer10.h"
#include "app/UnpackedFiles.h"
#include "base/Hooks.h"
#include "install/EntryList.h"
#include "install/Fonts.h"
#include "install/InstallMessages.h"
#include "install/InstallPrograms.h"
#include "login/InstallConfig.h"
#include "login/InstallConfigFile.h"
#include "login/Programs.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "ui/Dialogs.h"
#include "util/FtpRoutines.h"
#include "util/Scramble.h"
#include "util/Stores.h"
#include "util/Unpack.h"

#include <shellapi.h>

namespace install = zorn::install;

namespace {

// The FTP calls of one run, all on the window's client in the install folder. The chosen
// server's settings go with every call: they are used only when the connection has been
// lost since (a server that closed an idle connection while the retry question was open),
// so that such a run reconnects to the same server and never to an empty address.
class RunFtp {
 public:
  RunFtp(zorn::net::FtpClient& client, bool passive) : client_(client), passive_(passive) {}

  bool Fetch(const std::u16string& remoteFile, const std::u16string& localPath) {
    return FtpFetchFile(gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, cs_FtpInstallDir,
                        remoteFile, localPath, passive_, true, &client_);
  }
  double TotalSize(const std::vector<std::u16string>& files) {
    return FtpTotalSize(gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, cs_FtpInstallDir, files,
                        passive_, true, &client_);
  }

 private:
  zorn::net::FtpClient& client_;
  bool passive_;
};

void WriteSystemInstalled(const char16_t* value) {
  zorn::util::WriteRegString(install::kSystemInstalledValue, value, gs_RegKey, false);
}

}  // namespace

RunOutcome TCMInstaller::RunSteps(int programIndex, bool withoutConnecting) {
  const install::InstallProgram* program = install::InstallProgramOf(programIndex);
  if (!program) return RunOutcome::NotInstalled;

  SetButtonMode(1);
  // Every run starts with the stop button ready to stop it (a retry's run too).
  gb_StopRequested = false;
  btn_Stop->SetCaption(kStopCaption);
  btn_Stop->SetTag(kStopTag);
  gs_FtpServer = cmb_InOut->ItemIndex() == 0 ? gs_FtpOutIp : gs_FtpInIp;
  gi_FtpTries = 0;
  gs_FtpErrors.clear();
  if (!withoutConnecting &&
      !FtpConnect(IdFTP1, gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, chk_Passive->Checked(),
                  gi_FtpTries, gs_FtpErrors)) {
    if (!lb_CloseRequested) zorn::ui::ShowInfo(install::kMsgNoConnection + gs_FtpErrors);
    return RunOutcome::NoConnection;
  }

  RunFtp ftp(IdFTP1, chk_Passive->Checked());
  if (!ftp.Fetch(install::kLibraryFile, gs_ProgramDir + install::kLibraryFile)) {
    if (!lb_CloseRequested) zorn::ui::ShowInfo(install::kMsgLibraryNotFetched);
    return RunOutcome::LibraryNotFetched;
  }

  const std::u16string& archive = program->archive;
  pbFile->SetPosition(0);
  pbFile->SetMinimum(0);
  // Each run's total bar counts its own transfers only.
  gd_TotalDone = 0;
  pbTotal->SetPosition(0);
  SetButtonMode(2);

  std::vector<std::u16string> sized;
  if (program->installsSystem) {
    sized = {cs_SystemZip, cs_OdacZip};
    pbFile->SetMaximum(ftp.TotalSize(sized));
    sized.push_back(archive);
    pbTotal->SetMaximum(ftp.TotalSize(sized));
  } else {
    sized = {archive};
    pbFile->SetMaximum(ftp.TotalSize(sized));
    pbTotal->SetMaximum(ftp.TotalSize(sized));
  }

  if (program->installsSystem) {
    WriteSystemInstalled(u"N");
    lblFile->SetCaption(install::kStepSystemDownload);
    if (!ftp.Fetch(cs_SystemZip, gs_ExeDir + cs_SystemZip)) return AskRetry();
  }

  sized = {archive};
  pbFile->SetMaximum(ftp.TotalSize(sized));
  lblFile->SetCaption(install::kStepProgramDownload);
  if (!ftp.Fetch(archive, gs_ExeDir + archive)) return AskRetry();

  UnpackedFiles brought;
  if (program->installsSystem) {
    lblFile->SetCaption(install::kStepSystemInstall);
    if (!Unpack(gs_ExeDir + cs_SystemZip, gs_ModulesDir, brought)) return AskRetry();
    if (install::InstallFonts(gs_ModulesDir).needsAdministrator)
      zorn::ui::ShowInfo(install::kMsgFontsNeedAdministrator);
  }

  lblFile->SetCaption(install::kStepProgramInstall);
  if (!Unpack(gs_ExeDir + archive, gs_ProgramDir, brought)) return AskRetry();
  WriteSystemInstalled(u"Y");

  for (const std::u16string& name : {cs_SystemZip, cs_OdacZip, archive})
    ::DeleteFileW(zorn::sys::WP(gs_ExeDir + name));

  const std::u16string ini = zorn::login::InstallConfigPath();
  using zorn::util::ScrambleText;
  using zorn::util::WriteIniString;
  const std::u16string section = zorn::login::kConfigSection;
  WriteIniString(ini, section, u"FTP_HOST", IdFTP1.Host);
  WriteIniString(ini, section, u"FTP_PORT", zorn::U16(std::to_string(IdFTP1.Port)));
  WriteIniString(ini, section, u"FTP_USER", ScrambleText(IdFTP1.Username, gw_ScrambleKey));
  WriteIniString(ini, section, u"FTP_PASS", ScrambleText(IdFTP1.Password, gw_ScrambleKey));

  zorn::login::SetProcessPath(gs_ModulesDir);
  RegisterOcxFiles(gs_ModulesDir, brought);
  if (program->registersProgramFolder) RegisterOcxFiles(gs_ProgramDir, brought);

  const std::u16string updater = gs_ProgramDir + program->updater;
  const std::u16string name(program->shortcutName);
  CreateDesktopShortcut(name, updater, gs_ProgramDir, name, u"",
                        install::RunArguments(program->mainExe));

  // The updater last, when its configuration, its controls and its link are in place; as
  // the run unpacked it, by its full path: never one found elsewhere. It inherits the
  // program folder as its Path, as the selection set it.
  zorn::login::SetProcessPath(gs_ProgramDir);
  const std::u16string params(program->updaterParams);
  ::ShellExecuteW(Handle(), L"open", zorn::sys::WP(updater), zorn::sys::WP(params),
                  zorn::sys::WP(gs_ProgramDir), SW_SHOW);
  lb_RunFinished = true;
  Close();
  return RunOutcome::Installed;
}

// An entry that could not be written (a file still open in the installed program, a full
// disk) is named with its reason before the retry question, so that the operator knows what
// to put right first; a long list is cut. A stop ends the unpack after the entry being
// written and is reported as a stopped download is.
bool TCMInstaller::Unpack(const std::u16string& archivePath, const std::u16string& folder,
                          UnpackedFiles& brought) {
  zorn::UnpackWatch watch;
  watch.stopRequested = [] { return gb_StopRequested; };
  const bool unpacked = zorn::UnpackArchive(archivePath, folder, u"", ZipExtractor, watch);
  brought.Add(watch.unpacked);
  if (watch.stopped || gb_StopRequested) {
    ResetAfterStop();
    if (!lb_CloseRequested) zorn::ui::ShowPlain(install::kMsgStopped);
    return false;
  }
  if (unpacked) return true;
  if (!watch.skipped.empty() && !lb_CloseRequested)
    zorn::ui::ShowPlain(install::ShortEntryList(watch.skipped));
  return false;
}
