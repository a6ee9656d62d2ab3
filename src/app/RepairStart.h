// The start of a repair from the command line (/REPAIR /PROGRAM=NAME): the installed program
// is found before anything else (no verification, no connection for a program that is not
// there); the run itself is an installation over it, in the window or unattended.
#pragma once

#include <optional>

#include "deploy/CommandLine.h"

// For /REPAIR: sets options.root to the drive root the program is installed under, or ends
// the run (a box unless unattended, the log, 1603) when the program is not installed;
// answers that exit code then. nullopt for a run to go on (also for any other run).
std::optional<int> PrepareRepair(zorn::deploy::DeployOptions& options);
