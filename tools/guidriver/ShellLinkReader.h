// Reads a shell link (".lnk") back the way the shell does: the link object loaded through
// IPersistFile::Load and queried through IShellLinkW. COM must be set up on the thread.
#pragma once

#include <string>

struct ShellLinkContents {
  std::u16string target;
  std::u16string arguments;
  std::u16string workingDir;
  std::u16string description;
  std::u16string iconLocation;
  int iconIndex = 0;
  int showCommand = 0;
  // The show command as the file's header holds it (ShellLinkHeader.ShowCommand): Wine's link
  // object reports 1 for every link it loads, whatever the file says.
  int showCommandInFile = 0;
  int hotKey = 0;
};

// Throws zorn::Error when the link cannot be loaded.
ShellLinkContents ReadShellLink(const std::u16string& path);
