// The updater's shortcut on the current user's desktop (or every user's, /ALLUSERS).
#include "app/CM_Installer10.h"
#include "app/ShellLink.h"
#include "deploy/InstallLog.h"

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
  params.SpecialFolder = li_LinkFolder;
  params.LinkPath = u"\\";
  params.LinkName = linkName;
  params.Arguments = arguments;
  params.HotKey = 0;
  // A link that could not be saved is not reported to the operator; the log says it.
  const bool saved = CreateShellLink(Handle(), params);
  zorn::deploy::LogStep((saved ? u"link saved: " : u"link not saved: ") + params.LinkName + u".lnk" +
                        (li_LinkFolder == CSIDL_DESKTOP ? u" on this user's desktop" : u" on every user's desktop"));
}
