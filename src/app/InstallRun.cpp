// The installation run: connection, the library file, the system and program archives with
// their progress, unpacking, fonts, the updater, the FTP keys of the configuration file, the
// Path, control registration, the desktop shortcut, and closing. A failed download or unpack
// asks the retry question, which runs the installation again on the open connection.
#include "app/CM_Installer10.h"
#include "app/RunFiles.h"
#include "deploy/InstallLog.h"
#include "base/Hooks.h"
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
    zorn::ui::ShowInfo(install::kMsgNoConnection + gs_FtpErrors);
    return false;
  }
  LogStep(u"file server " + IdFTP1.Host + u":" + zorn::U16(std::to_string(IdFTP1.Port)) +
          (IdFTP1.Passive ? u" passive" : u" active") + u", user " + IdFTP1.Username);
  return true;
}

void TCMInstaller::RunInstall(int programIndex, bool withoutConnecting) {
  const install::InstallProgram* program = install::InstallProgramOf(programIndex);
  if (!program) return;
  const bool outerRun = lb_Installing;
  lb_Installing = true;
  zorn::sys::scope_exit endOfRun([&] { lb_Installing = outerRun; });

  SetButtonMode(1);
  ChooseFileServer();
  LogStep(u"installation of " + std::u16string(program->shortcutName) + u" into " + gs_ProgramDir +
          (withoutConnecting ? u" (again, on the open connection)" : u""));
  zorn::app::RunFiles files(IdFTP1, chk_Passive->Checked(), ls_SourceDir);
  // A source folder that holds every file needs no file server.
  std::vector<std::u16string> needed{install::kLibraryFile};
  if (program->installsSystem) needed.push_back(cs_SystemZip);
  needed.push_back(program->archive);
  if (!withoutConnecting && !files.AllInSource(needed) && !ConnectFileServer()) return;

  if (!files.Fetch(install::kLibraryFile, gs_ProgramDir + install::kLibraryFile))
    return zorn::ui::ShowInfo(install::kMsgLibraryNotFetched);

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

  if (program->installsSystem) {
    lblFile->SetCaption(install::kStepSystemInstall);
    if (!Unpack(gs_ExeDir + cs_SystemZip, gs_ModulesDir)) return AskRetry();
    const auto fonts = install::InstallFonts(gs_ModulesDir);
    std::u16string installed;
    for (const auto& font : fonts) installed += (installed.empty() ? u"" : u", ") + font;
    LogStep(u"fonts: " + (installed.empty() ? u"none installed" : installed));
  }

  lblFile->SetCaption(install::kStepProgramInstall);
  if (!Unpack(gs_ExeDir + archive, gs_ProgramDir)) return AskRetry();
  WriteSystemInstalled(u"Y");

  // The updater as the run unpacked it, by its full path: never one found elsewhere.
  const std::u16string updater = gs_ProgramDir + program->updater;
  const std::u16string params(program->updaterParams);
  const auto started = reinterpret_cast<intptr_t>(
      ::ShellExecuteW(Handle(), L"open", zorn::sys::WP(updater), zorn::sys::WP(params),
                      zorn::sys::WP(gs_ProgramDir), SW_SHOW));
  LogStep((started > 32 ? u"updater started: " : u"updater not started: ") + updater +
          (params.empty() ? u"" : u" " + params));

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
  RegisterOcxFiles(gs_ModulesDir);
  if (program->registersProgramFolder) RegisterOcxFiles(gs_ProgramDir);

  const std::u16string name(program->shortcutName);
  CreateDesktopShortcut(name, updater, gs_ProgramDir, name, u"",
                        install::RunArguments(program->mainExe));
  LogStep(u"installation of " + name + u" complete");
  Close();
}

// An entry that could not be written (a file still open in the installed program, a full
// disk) is named with its reason before the retry question, so that the operator knows what
// to put right first.
bool TCMInstaller::Unpack(const std::u16string& archivePath, const std::u16string& folder) {
  std::u16string skipped;
  zorn::UnpackCounts counts;
  bool restart = false;
  const bool ok =
      zorn::UnpackArchive(archivePath, folder, u"", ZipExtractor, &skipped, &restart, &counts);
  if (restart) {
    lb_RestartNeeded = true;
    LogStep(u"files in use in " + folder + u" are replaced at the next restart");
  }
  LogStep(u"archive " + archivePath + u" into " + folder + u": " +
          zorn::U16(std::to_string(counts.entries)) + u" entries, " +
          zorn::U16(std::to_string(counts.bytes)) + u" bytes" + (ok ? u"" : u", not complete"));
  if (!skipped.empty()) LogStep(u"entries not unpacked: " + skipped);
  if (ok) return true;
  if (!skipped.empty()) zorn::ShowPlainMessage(skipped);
  return false;
}

void TCMInstaller::AskRetry() {
  if (zorn::ui::AskInfoYesNo(install::kMsgRetry)) RunInstall(gi_ProgramIndex, true);
}
