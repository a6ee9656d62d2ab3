// Program entry: reads the command line, opens the installation log, keeps one installer
// per user session, creates the main window and either runs its message loop until the
// window closes or, without the window (/SILENT, /LAYOUT), runs the installation through it
// and ends with an exit code that deployment tools read.
#include "app/CM_Installer10.h"
#include "app/Artwork.h"
#include "app/DeploymentFile.h"
#include "app/DllSearchOrder.h"
#include "app/LocalAddress.h"
#include "app/RepairStart.h"
#include "app/SilentInstall.h"
#include "app/StartOptions.h"
#include "app/UninstallStart.h"
#include "base/Hooks.h"
#include "deploy/DeployPort.h"
#include "deploy/InstallLog.h"
#include "net/Winsock.h"
#include "run/InterruptedSwitch.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "util/TlsServers.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();  // before the first delay-loaded DLL
  const auto args = zorn::deploy::SplitCommandLine(zorn::sys::U(::GetCommandLineW()));
  const auto parsed = zorn::deploy::ParseCommandLine(args);
  const bool unattended = parsed.options.Unattended();
  OpenInstallLog(parsed, args);
  // The window never reads the password from the environment: nothing it starts inherits it.
  // An unattended run takes it when it reads it.
  if (!unattended) zorn::deploy::port::TakeEnvironment(zorn::deploy::kPasswordVariable);

  auto& app = zorn::ui::Application::Get();
  app.Initialize(instance, kInstallerCaption);
  if (unattended) AnswerBoxesUnattended();
  if (parsed.options.help) return ShowUsage();
  if (!parsed.Ok()) return RefuseCommandLine(parsed);
  const auto lock = zorn::deploy::port::TakeSessionLock(kSessionLockName);
  if (!lock) return AnotherInstallerRunning(parsed.options);

  const zorn::net::WinsockSession winsock;
  zorn::sys::com_apartment com;  // the shell's link object and execute operation need it
  zorn::SetPlainMessageSink([](const std::u16string& text) { zorn::ui::ShowPlain(text); });
  zorn::SetMessagePump([&app] { app.ProcessMessages(); });
  zorn::SetWaitCursorSwitch([&app](bool on) {
    app.SetCursor(on ? zorn::ui::Cursor::Wait : zorn::ui::Cursor::Default);
  });

  gs_ExeDir = ExecutableFolder();
  if (const std::u16string refusal = DeploymentFileRefusedHere(gs_ExeDir); !refusal.empty()) {
    if (!unattended) zorn::ui::ShowInfo(kMsgDeploymentFileNotRead + gs_ExeDir);
    return EndWith(zorn::deploy::ExitCode::Failed, refusal);
  }
  const auto rejected = LoadDeploymentFile(gs_ExeDir);
  if (!rejected.empty()) {
    std::u16string text = u"배포 설정 파일(zorn_Deploy.ini)의 다음 값은 사용할 수 없어 기본값을 사용합니다.";
    for (const auto& entry : rejected) text += u"\r" + entry;
    zorn::ui::ShowInfo(text);
  }
  // A switch that a run ended part-way (its journal in a work folder) is finished before
  // anything else.
  zorn::run::CompleteInterruptedSwitches(gs_ExeDir, parsed.options.source);
  if (parsed.options.ftpTlsRequired) cs_FtpTls = zorn::net::TlsPolicy::Require;  // over FtpTls=
  zorn::SetTlsServersRecord(zorn::util::TlsServersInRegistry());

  try {
    if (parsed.options.uninstall) return RunUninstallation(parsed.options);  // boxes only
    zorn::deploy::DeployOptions options = parsed.options;
    if (const std::optional<int> ended = PrepareRepair(options)) return *ended;
    if (unattended) return RunUnattended(options);  // no window at all
    TCMInstaller installer;
    app.SetMainForm(&installer);
    ApplyStartOptions(installer, options);
    auto bigIcon = artwork::WindowIcon(::GetSystemMetrics(SM_CXICON));
    auto smallIcon = artwork::WindowIcon(::GetSystemMetrics(SM_CXSMICON));
    installer.SetIcons(bigIcon.get(), smallIcon.get());
    installer.Show();
    const int code = app.Run();
    zorn::deploy::LogStep(u"window closed");
    return code;
  } catch (...) {
    app.HandleException();
    return EndWith(zorn::deploy::ExitCode::Failed, u"an error ended the installer");
  }
}
