// The shell's execute operation behind a replaceable function (the one way the installer
// reaches the shell's execute operation), so that a test can see what
// the installer asks the shell to open (an address for the browser) without opening it.
#pragma once

#include <functional>
#include <string>

#include "sys/win.h"

struct ShellExecuteRequest {
  HWND owner = nullptr;       // null: no owner window
  std::u16string verb;        // empty: the default verb
  std::u16string file;        // a program, document or address
  std::u16string parameters;  // empty: none
  std::u16string directory;   // empty: none
  int show = SW_SHOWNORMAL;
};

using ShellExecutor = std::function<void(const ShellExecuteRequest&)>;

// Replaces the executor (an empty function restores the shell's); returns the previous one.
ShellExecutor SetShellExecutor(ShellExecutor executor);
// Whether a replacement takes the requests now.
bool ShellExecutorReplaced();
// Hands the request to the replacement when there is one (which counts as started), else to
// the shell; true when the shell started it.
bool ExecuteThroughShell(const ShellExecuteRequest& request);
// The shell's own execute operation (ShellExecuteW); empty texts are passed as none; true
// when the shell reports success.
bool SystemShellExecute(const ShellExecuteRequest& request);
