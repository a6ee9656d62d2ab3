// The driver's commands; each prints its result as one JSON line per item.
#pragma once

#include <string>
#include <vector>

// Runs one command with its arguments; returns the process exit code.
int RunCommand(const std::vector<std::u16string>& args);
