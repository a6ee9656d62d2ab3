// The installation run: connection, the library file, the system and program archives with
// their progress, unpacking, fonts, the FTP keys of the configuration file, the Path,
// registration of the controls the run unpacked, the desktop shortcut, the updater, and
// closing. A failed or stopped download or unpack asks the retry question, which runs the
// installation again on the open connection.
#include "app/CM_Installer10.h"
#include "app/RunFiles.h"
#include "app/UnpackedFiles.h"
#include "deploy/InstallLog.h"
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
using zorn::deploy::LogStep;

namespace {

void WriteSystemInstalled(const char16_t* value) {
  zorn::util::WriteRegString(install::kSystemInstalledValue, value, gs_RegKey, false);
}

}  // namespace

void TCMInstaller::ChooseFileServer() {
  gs_FtpServer = cmb_InOut->ItemIndex() == 0 ? gs_FtpOutIp : gs_FtpInIp;
}

bool TCMInstaller::ConnectFileServer() {
  gi_FtpTries = 0;
  gs_FtpErrors.clear();
  const bool passive = chk_Passive->Checked();
  if (!FtpConnect(IdFTP1, gs_FtpServer, gs_FtpPort, gs_FtpUser, gs_FtpPass, passive, gi_FtpTries,
                  gs_FtpErrors)) {
    LogStep(u"file server " + gs_FtpServer + u":" + gs_FtpPort + u" not reached");
    if (!lb_CloseRequested) zorn::ui::ShowInfo(install::kMsgNoConnection + gs_FtpErrors);
    return false;
  }
  LogStep(u"file server " + IdFTP1.Host + u":" + zorn::U16(std::to_string(IdFTP1.Port)) +
          (IdFTP1.Passive ? u" passive" : u" active") + u", user " + IdFTP1.Username);
  return true;
}

RunOutcome TCMInstaller::RunSteps(int programIndex, bool withoutConnecting) {
  const install::InstallProgram* program = install::InstallProgramOf(programIndex);
  if (!program) return RunOutcome::NotInstalled;

  SetButtonMode(1);
  // Every run starts with the stop button ready to stop it (a retry's run too).
  gb_StopRequested = false;
  btn_Stop->SetCaption(kStopCaption);
  btn_Stop->SetTag(kStopTag);
  ChooseFileServer();
  LogStep(u"installation of " + std::u16string(program->shortcutName) + u" into " + gs_ProgramDir +
          (withoutConnecting ? u" (again, on the open connection)" : u""));
  zorn::app::RunFiles files(IdFTP1, chk_Passive->Checked(), ls_SourceDir);
  // A source folder that holds every file needs no file server.
  std::vector<std::u16string> needed{install::kLibraryFile};
  if (program->installsSystem) needed.push_back(cs_SystemZip);
  needed.push_back(program->archive);
  if (!withoutConnecting && !files.AllInSource(needed) && !ConnectFileServer())
    return RunOutcome::NoConnection;

  if (!files.Fetch(install::kLibraryFile, gs_ProgramDir + install::kLibraryFile)) {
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
    pbFile->SetMaximum(files.TotalSize(sized));
    sized.push_back(archive);
    pbTotal->SetMaximum(files.TotalSize(sized));
  } else {
    sized = {archive};
    pbFile->SetMaximum(files.TotalSize(sized));
    pbTotal->SetMaximum(files.TotalSize(sized));
  }

  if (program->installsSystem) {
    WriteSystemInstalled(u"N");
    lblFile->SetCaption(install::kStepSystemDownload);
    if (!files.Fetch(cs_SystemZip, gs_ExeDir + cs_SystemZip)) return AskRetry();
  }

  sized = {archive};
  pbFile->SetMaximum(files.TotalSize(sized));
  lblFile->SetCaption(install::kStepProgramDownload);
  if (!files.Fetch(archive, gs_ExeDir + archive)) return AskRetry();

  UnpackedFiles brought;
  if (program->installsSystem) {
    lblFile->SetCaption(install::kStepSystemInstall);
    if (!Unpack(gs_ExeDir + cs_SystemZip, gs_ModulesDir, brought)) return AskRetry();
    const install::FontsResult fonts = install::InstallFonts(gs_ModulesDir);
    std::u16string installed;
    for (const auto& font : fonts.installed) installed += (installed.empty() ? u"" : u", ") + font;
    LogStep(u"fonts: " + (installed.empty() ? u"none installed" : installed) +
            (fonts.needsAdministrator ? u" (the machine's font table needs an administrator)" : u""));
    if (fonts.needsAdministrator) zorn::ui::ShowInfo(install::kMsgFontsNeedAdministrator);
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
  // The customer's server as the run reached it; a run that took every file from a source
  // folder names the server it would have reached, so that the updater works the same.
  const bool connected = !IdFTP1.Host.empty();
  const std::u16string host = connected ? IdFTP1.Host : gs_FtpServer;
  const uint16_t port = connected ? IdFTP1.Port : zorn::FtpPortFromText(gs_FtpPort);
  const std::u16string& user = connected ? IdFTP1.Username : gs_FtpUser;
  const std::u16string& password = connected ? IdFTP1.Password : gs_FtpPass;
  WriteIniString(ini, section, u"FTP_HOST", host);
  WriteIniString(ini, section, u"FTP_PORT", zorn::U16(std::to_string(port)));
  WriteIniString(ini, section, u"FTP_USER", ScrambleText(user, gw_ScrambleKey));
  WriteIniString(ini, section, u"FTP_PASS", ScrambleText(password, gw_ScrambleKey));
  LogStep(u"configuration file " + ini + u": FTP_HOST " + host + u", FTP_PORT " +
          zorn::U16(std::to_string(port)));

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
  const auto started = reinterpret_cast<intptr_t>(
      ::ShellExecuteW(Handle(), L"open", zorn::sys::WP(updater), zorn::sys::WP(params),
                      zorn::sys::WP(gs_ProgramDir), SW_SHOW));
  LogStep((started > 32 ? u"updater started: " : u"updater not started: ") + updater +
          (params.empty() ? u"" : u" " + params));
  LogStep(u"installation of " + name + u" complete");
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
  LogStep(u"archive " + archivePath + u" into " + folder + u": " +
          zorn::U16(std::to_string(watch.entries)) + u" entries, " +
          zorn::U16(std::to_string(watch.bytes)) + u" bytes" +
          (unpacked ? u"" : watch.stopped ? u", stopped" : u", not complete"));
  if (!watch.skipped.empty()) LogStep(u"entries not unpacked: " + watch.skipped);
  if (watch.restartNeeded) {
    lb_RestartNeeded = true;
    LogStep(u"files in use in " + folder + u" are replaced at the next restart");
  }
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
