// The command line's effects before the window: log, usage, refusal, a second installer.
#include "app/StartOptions.h"

#include "app/CM_Installer10.h"
#include "deploy/DeployPort.h"
#include "deploy/InstallLog.h"
#include "ui/Dialogs.h"

namespace deploy = zorn::deploy;

namespace {

// The version of the running program, as its version record has it.
std::u16string ProgramVersion() {
#ifdef ZORN_VERSION
  // ZORN_VERSION is a macro set outside this code; without it the log section opens with an empty
  // version instead of failing to build.
  return zorn::U16(ZORN_VERSION);
#else
  return u"";
#endif
}

}  // namespace

void OpenInstallLog(const deploy::ParsedCommandLine& parsed,
                    const std::vector<std::u16string>& args) {
  const deploy::DeployOptions& o = parsed.options;
  const std::u16string path = o.logFile.empty() ? deploy::port::DefaultLogPath() : o.logFile;
  // The first match wins: a removal hides a layout, and a layout hides /SILENT, so a silent layout
  // is logged only as "layout into ...".
  const std::u16string mode = o.uninstall       ? (o.silent ? u"uninstall, silent" : u"uninstall")
                              : !o.layout.empty() ? u"layout into " + o.layout
                              : o.silent        ? u"silent"
                                                : u"window";
  // The arguments pass through CommandLineForLog instead of being written raw. The source is
  // appended only when given, so a silent run may read "silent, source D:\setup".
  deploy::InstallLog::Get().Open(path, ProgramVersion(), deploy::CommandLineForLog(args),
                                 mode + (o.source.empty() ? u"" : u", source " + o.source));
}

int ShowUsage() {
  const std::u16string text = deploy::UsageText();
  // A console program (a script, a deployment tool's shell) that started us gets the text.
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    // CONOUT$ names the attached console's own screen buffer, so the text appears there even when
    // standard output is redirected.
    zorn::sys::unique_file out(::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    DWORD written = 0;
    const bool shown = out && ::WriteConsoleW(out.get(), zorn::sys::WP(text),
                                              static_cast<DWORD>(text.size()), &written, nullptr);
    ::FreeConsole();
    if (shown) {
      deploy::LogStep(u"usage written to the console");
      return 0;
    }
  }
  // Reached when the parent has no console, and also when opening or writing to it failed, so the
  // usage is not lost.
  zorn::ui::ShowInfo(text);  // the box's text goes to the log
  return 0;
}

// Needs the log opened by OpenInstallLog first, or the outcome line has no section to go to.
int EndWith(deploy::ExitCode code, const std::u16string& why) {
  deploy::LogStep(deploy::OutcomeLine(code, why));
  return static_cast<int>(code);
}

int EndRemovalWith(deploy::ExitCode code, const std::u16string& why) {
  deploy::LogStep(deploy::OutcomeLine(code, why, true));
  return static_cast<int>(code);
}

int RefuseCommandLine(const deploy::ParsedCommandLine& parsed) {
  // An unattended run skips the box, since nobody may be there to close it; the reason still
  // reaches the log through EndWith.
  if (!parsed.options.Unattended())
    zorn::ui::ShowInfo(parsed.error + u"\r\r" + deploy::UsageText());
  return EndWith(deploy::ExitCode::BadCommandLine, parsed.error);
}

int AnotherInstallerRunning(const deploy::DeployOptions& options) {
  if (!options.Unattended()) {
    // The search is by class alone, whatever the caption. It can find nothing, for example when
    // the lock's holder runs without a window; then only the exit code tells. A minimized window
    // is restored first, because bringing it to the foreground does not do that.
    if (HWND first = ::FindWindowW(zorn::sys::WP(std::u16string(kInstallerClass)), nullptr)) {
      if (::IsIconic(first)) ::ShowWindow(first, SW_RESTORE);
      ::SetForegroundWindow(first);
    }
  }
  return EndWith(deploy::ExitCode::AnotherInstaller,
                 u"another installer is already running in this session");
}
