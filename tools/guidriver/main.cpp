// guidriver: drives the installer's window from another process for tests and the demo.
//   guidriver wait-window [MS]       the main window, once it is visible
//   guidriver list | get NAME | focused
//   guidriver settext NAME TEXT | select NAME INDEX | focus NAME
//   guidriver click NAME             prints the control that was under the pointer
//   guidriver key KEY... | type TEXT (KEY: ENTER, UP, DOWN, TAB, SHIFT+TAB, ALT+A, a, ...)
//   guidriver wait-box [MS] | no-box [MS] | press BUTTON [MS]  (BUTTON: OK, YES, NO,
//                                       CANCEL or the button's text; wait-box and press
//                                       also answer a box shown before the window opens)
//   guidriver wait-text NAME TEXT [MS] | close [taskbar] | wait-exit [MS]
//   guidriver watch-answers [MS]     the slowest answer of the window to an empty message,
//                                       asked again and again for MS or until it closes
//   guidriver shortcut PATH.lnk        a shortcut file as the shell reads it (no window needed)
//   guidriver regget HKCU|HKLM KEY VALUE | regdel HKCU|HKLM KEY [VALUE] [+ ...]   (no window
//                                       needed; regdel takes several, each after a "+")
//   guidriver regaccess HKCU|HKLM KEY [SDDL]  a key's access list (SDDL), replaced first when
//                                       one is given (no window needed)
//   guidriver run MS EXE [ARGS...]     runs a program to its end: its process id once it
//                                       started, then its whole exit code and the visible
//                                       windows it showed (no window needed)
//   guidriver --pid N COMMAND ...      the window and the boxes of that process only (the
//                                       installer a run command started); --pid N kill ends it
// Output: one JSON object per line, UTF-8; exit code 1 with {"error": ...} on failure.
// Places and sizes are in screen pixels.
#include <cwchar>
#include <vector>

#include "Commands.h"
#include "Registry.h"
#include "RunProgram.h"
#include "sys/win.h"

int wmain(int argc, wchar_t** argv) {
  // Places and sizes in screen pixels, as the installer (DPI aware) has them, and clicks at
  // the places read.
  ::SetProcessDPIAware();
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(zorn::sys::U(argv[i]));
  DWORD pid = 0;
  if (args.size() >= 2 && args[0] == u"--pid") {
    pid = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!args.empty() && args[0] == u"run") return RunProgramCommand(args);
  const int registry = RunRegistryCommand(args);
  return registry >= 0 ? registry : RunCommand(args, pid);
}
