// Placeholders until the control registration, the desktop link and remote support land.
#include "app/CM_Installer10.h"
bool TCMInstaller::CreateShellLink(HWND, TShellLinkParams&) { return false; }
void TCMInstaller::CreateDesktopShortcut(const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&) {}
void TCMInstaller::RegisterOcxFiles(const std::u16string&) {}
void TCMInstaller::btn_RemoteClick(zorn::ui::Control&) {}
