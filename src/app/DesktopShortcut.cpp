// The updater's shortcut on the current user's desktop.
#include "app/CM_Installer10.h"
#include "app/ShellLink.h"

void TCMInstaller::CreateDesktopShortcut(const std::u16string& description,
                                         const std::u16string& target,
                                         const std::u16string& workingDir,
                                         const std::u16string& linkName,
                                         const std::u16string& iconFile,
                                         const std::u16string& arguments) {
  TShellLinkParams params;
  params.Description = description;
  params.IconLocation = iconFile.empty() ? target : iconFile;
  params.IconIndex = 0;
  params.ShowCommand = SW_SHOWNORMAL;
  params.TargetFileName = target;
  params.WorkingDir = workingDir;
  params.UseSpecialFolder = 1;
  params.SpecialFolder = CSIDL_DESKTOP;
  params.LinkPath = u"\\";
  params.LinkName = linkName;
  params.Arguments = arguments;
  params.HotKey = 0;
  CreateShellLink(Handle(), params);  // a link that could not be saved is not reported
}
