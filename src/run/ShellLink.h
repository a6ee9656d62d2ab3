// The settings of one shell link (a ".lnk" file), as CreateShellLink takes them.
#pragma once

#include <cstdint>
#include <string>

#include "run/RunPlan.h"
#include "sys/win.h"

struct TShellLinkParams {
  std::u16string Arguments;           // command-line arguments stored in the link
  std::u16string Description;         // the link's comment
  std::uint16_t HotKey = 0;           // carried along; never applied to the link
  std::u16string IconLocation;        // file that holds the link's icon
  std::int32_t IconIndex = 0;         // index of the icon within that file
  std::int32_t ShowCommand = 1;       // show command of the started program (1: normal window)
  std::u16string TargetFileName;      // full path of the program the link starts
  std::u16string WorkingDir;          // when empty, the target's folder (stored back here)
  std::u16string LinkPath;            // between the special folder's path and the file name
  std::u16string LinkName;            // file name of the link without ".lnk"
  std::int32_t UseSpecialFolder = 0;  // non-zero: the link is saved in a special folder
  std::uint16_t SpecialFolder = 0;    // the special folder's CSIDL; 0 is the desktop
};

namespace zorn::run {

// Saves a shell link as the record describes; true when the link file was saved.
bool CreateShellLink(HWND owner, TShellLinkParams& params);

// A link on the current user's desktop (or every user's); a link that could not be saved is
// not reported to the operator, the log says it.
// The full path of the desktop link CreateDesktopShortcut saves under the name; empty when the
// desktop folder is not known.
std::u16string DesktopLinkPath(LinkFolder folder, const std::u16string& linkName);

// The program a saved link starts; empty when the file is not a link the shell can read.
std::u16string ShellLinkTarget(const std::u16string& linkPath);

void CreateDesktopShortcut(HWND owner, LinkFolder folder, const std::u16string& description,
                           const std::u16string& target, const std::u16string& workingDir,
                           const std::u16string& linkName, const std::u16string& iconFile,
                           const std::u16string& arguments);

}  // namespace zorn::run
