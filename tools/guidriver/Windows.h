// Finding the installer's window, its controls and its message boxes from another process.
#pragma once

#include <string>
#include <vector>

#include "Json.h"
#include "sys/win.h"

inline constexpr wchar_t kInstallerClass[] = L"TCMInstaller";

// The installer's visible main window, waiting up to `timeoutMs`; nullptr when none. With a
// process id, only that process's window (the installer a test started); with 0, any.
HWND FindInstaller(DWORD timeoutMs, DWORD pid);
std::vector<HWND> Descendants(HWND parent);
std::u16string ControlName(HWND hwnd);
std::u16string WindowText(HWND hwnd);
std::u16string ClassName(HWND hwnd);
HWND FindControl(HWND main, const std::u16string& name);
// The control that has the keyboard focus in the window's thread.
HWND FocusedWindow(HWND main);
// A message box (dialog) shown by the installer's process; nullptr when none. Without the
// main window (a box shown before it opens), a message box of the process `pid`, or of any
// process when that is 0.
HWND FindMessageBox(HWND main, DWORD pid);
// Everything the driver reports about one control.
JsonObject DescribeControl(HWND hwnd, HWND main);
// Caption, text and buttons of a message box.
JsonObject DescribeMessageBox(HWND box);
// The buttons of a message box, with their texts.
std::vector<std::pair<HWND, std::u16string>> MessageBoxButtons(HWND box);
