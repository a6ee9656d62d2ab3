// The installation run: connection, the library file, the system and program archives with
// their progress, unpacking, fonts, the FTP keys of the configuration file, the Path,
// registration of the controls the run unpacked, the desktop shortcut and the updater. A
// failed or stopped download or unpack asks the retry question, which runs the installation
// again on the open connection. The same run serves the window and the unattended mode.
#pragma once

#include "run/RunHost.h"
#include "run/RunOutcome.h"
#include "run/RunPlan.h"

namespace zorn::run {

RunOutcome RunInstall(const RunPlan& plan, RunHost& host);

// A layout (/LAYOUT): the program's library and archives downloaded into the folder, each
// checked, with the server's digest list and a record of their sizes; nothing installed.
RunOutcome RunLayout(const RunPlan& plan, const std::u16string& folder, RunHost& host);

}  // namespace zorn::run
