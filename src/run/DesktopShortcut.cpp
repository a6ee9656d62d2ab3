// The updater's shortcut on the current user's desktop (or every user's, /ALLUSERS).
#include <shlobj.h>

#include "deploy/InstallLog.h"
#include "run/ShellLink.h"

namespace zorn::run {

void CreateDesktopShortcut(HWND owner, LinkFolder folder, const std::u16string& description,
                           const std::u16string& target, const std::u16string& workingDir,
                           const std::u16string& linkName, const std::u16string& iconFile,
                           const std::u16string& arguments) {
  const int special =
      folder == LinkFolder::AllUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOP;
  TShellLinkParams params;
  params.Description = description;
  params.IconLocation = iconFile.empty() ? target : iconFile;
  params.IconIndex = 0;
  params.ShowCommand = SW_SHOWNORMAL;
  params.TargetFileName = target;
  params.WorkingDir = workingDir;
  params.UseSpecialFolder = 1;
  params.SpecialFolder = static_cast<std::uint16_t>(special);
  params.LinkPath = u"\\";
  params.LinkName = linkName;
  params.Arguments = arguments;
  params.HotKey = 0;
  // A link that could not be saved is not reported to the operator; the log says it.
  const bool saved = CreateShellLink(owner, params);
  zorn::deploy::LogStep(
      (saved ? u"link saved: " : u"link not saved: ") + params.LinkName + u".lnk" +
      (folder == LinkFolder::ThisUser ? u" on this user's desktop" : u" on every user's desktop"));
}

}  // namespace zorn::run
