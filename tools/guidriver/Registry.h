// The driver's registry commands (regget, regdel, regaccess), which need no window.
#pragma once

#include <string>
#include <vector>

// Runs a registry command; -1 when args name no such command.
int RunRegistryCommand(const std::vector<std::u16string>& args);
