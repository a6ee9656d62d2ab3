// An installation without the window (/SILENT) or a layout (/LAYOUT): the plan is built from
// the command line and the verification's reply and the run is the window's own run with the
// unattended host (app/SilentHost.h); the exit code comes from the run's outcome.
#pragma once

#include "deploy/CommandLine.h"

class TCMInstaller;

// Installs the box answerer for an unattended run (before the first box can appear); the
// answerer stays for the life of the process.
void AnswerBoxesUnattended();

// The choices the command line makes for the operator in the window: the user ID, the site,
// active FTP, the all-users link, the source folder and the install root.
void ApplyStartOptions(TCMInstaller& installer, const zorn::deploy::DeployOptions& options);

// Runs the verification and the installation (or the layout) as the options say; returns
// the exit code after logging the outcome.
int RunUnattended(const zorn::deploy::DeployOptions& options);
