// Remote support: starts the support tool from one of its two standard folders, or opens
// the tool's download page in the default browser.
#include "app/CM_Installer10.h"
#include "run/ShellExecutePort.h"
#include "settings/CM_CVar.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "util/LocalFile.h"

namespace {

// The tool's folders in the order they are tried: exactly these paths on drive C, whatever
// the system's own program-files folders are.
constexpr const char16_t* kSupportToolFolders[] = {u"c:\\Program Files (x86)\\TeamViewer",
                                                   u"c:\\Program Files\\TeamViewer"};
constexpr char16_t kSupportTool[] = u"TeamViewer.exe";
constexpr char16_t kSupportPagePath[] = u"/자료실/?uid=64&mod=document&pageid=1";

}  // namespace

void TCMInstaller::btn_RemoteClick(zorn::ui::Control&) {
  if (!zorn::ui::AskYesNo(u"팀뷰어 원격지원 프로그램을 실행 하시겠습니까?", u"확인")) return;
  auto& app = zorn::ui::Application::Get();
  app.SetCursor(zorn::ui::Cursor::Wait);
  zorn::sys::scope_exit restore([&app] { app.SetCursor(zorn::ui::Cursor::Default); });

  for (const char16_t* folder : kSupportToolFolders) {
    if (zorn::localfile::FileExists(std::u16string(folder) + u"\\" + kSupportTool)) {
      ExecuteThroughShell({Handle(), u"open", kSupportTool, u"", folder, SW_SHOWNORMAL});
      return;
    }
  }
  ExecuteThroughShell({nullptr, u"", cs_SupportPageBase + kSupportPagePath, u"", u"",
                           SW_SHOWNORMAL});
}
