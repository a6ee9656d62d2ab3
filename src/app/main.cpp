// Program entry: initialises the application, creates the main window and runs the
// message loop until the window closes. The program takes no command line.
#include "app/CM_Installer10.h"
#include "app/Artwork.h"
#include "app/DeploymentFile.h"
#include "app/DllSearchOrder.h"
#include "app/LocalAddress.h"
#include "base/Hooks.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();  // before the first delay-loaded DLL
  auto& app = zorn::ui::Application::Get();
  app.Initialize(instance, kInstallerCaption);
  WinsockSession winsock;
  zorn::sys::com_apartment com;  // the shell's link object and execute operation need it
  zorn::SetPlainMessageSink([](const std::u16string& text) { zorn::ui::ShowPlain(text); });
  zorn::SetMessagePump([&app] { app.ProcessMessages(); });
  zorn::SetWaitCursorSwitch([&app](bool on) {
    app.SetCursor(on ? zorn::ui::Cursor::Wait : zorn::ui::Cursor::Default);
  });

  const auto rejected = LoadDeploymentFile(ExecutableFolder());
  if (!rejected.empty()) {
    std::u16string text = u"배포 설정 파일(zorn_Deploy.ini)의 다음 값은 사용할 수 없어 기본값을 사용합니다.";
    for (const auto& entry : rejected) text += u"\r" + entry;
    zorn::ui::ShowInfo(text);
  }

  try {
    TCMInstaller installer;
    auto bigIcon = artwork::WindowIcon(::GetSystemMetrics(SM_CXICON));
    auto smallIcon = artwork::WindowIcon(::GetSystemMetrics(SM_CXSMICON));
    installer.SetIcons(bigIcon.get(), smallIcon.get());
    app.SetMainForm(&installer);
    installer.Show();
    return app.Run();
  } catch (...) {
    app.HandleException();
    return 1;
  }
}
