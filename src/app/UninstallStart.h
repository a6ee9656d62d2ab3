// The removal of an installed program from the command line (/UNINSTALL /PROGRAM=NAME): the
// operator confirms it in a Yes/No box unless /SILENT; the outcome is shown in a box (the
// window's mode) and ends in the installer's exit codes.
#pragma once

#include "deploy/CommandLine.h"

// Runs the removal as the options say; returns the exit code after logging the outcome.
int RunUninstallation(const zorn::deploy::DeployOptions& options);
