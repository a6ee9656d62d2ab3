// The driver's commands; each prints its result as one JSON line per item.
#pragma once

#include <string>
#include <vector>

#include "sys/win.h"

// Runs one command with its arguments on the installer of the process `pid` (0: whichever
// installer window is open); returns the process exit code.
int RunCommand(const std::vector<std::u16string>& args, DWORD pid);
