// An installation without the window (/SILENT) or a layout (/LAYOUT): the window's own
// handlers run on a window that is never shown, and every box is answered as a careful
// operator would answer it, its text written to the installation log.
#pragma once

#include "deploy/CommandLine.h"

class TCMInstaller;

// Installs the box answerer for an unattended run (before the first box can appear); the
// answerer stays for the life of the process.
void AnswerBoxesUnattended();

// The choices the command line makes for the operator, with or without the window: the
// user ID, the site, active FTP, the all-users link and the source folder.
void ApplyStartOptions(TCMInstaller& installer, const zorn::deploy::DeployOptions& options);

// Runs the verification and the installation (or the layout) as the options say; returns
// the exit code after logging the outcome.
int RunUnattended(TCMInstaller& installer, const zorn::deploy::DeployOptions& options);
