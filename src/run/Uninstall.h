// The removal of an installed program (/UNINSTALL, the programs list's command): what its
// installation record names and nothing else. The controls' registrations go through their
// own DllUnregisterServer, loaded as for their registration; the files whose content is
// still what the installation wrote, the configuration file it wrote, the desktop link while
// it still starts the program's updater, the release record, the programs-list entry, then
// the folders left empty and the record itself. A changed file and a user's file stay, and
// the fonts, and what another program's record lists too (the ERP, the POS and the SCM share
// one folder). Needs no network and no verification.
#pragma once

#include "run/RunOutcome.h"

namespace zorn::run {

// Installed: removed; InstalledRestartNeeded: files in use go at the next restart; Failed: no
// record (an installation made before records were kept: nothing removed), a damaged one, or
// something that could not be removed (the rest still is).
RunOutcome RunUninstall(int program);

// The reason of an outcome for an installation without a record.
inline constexpr char16_t kNoRecordReason[] =
    u"no installation record: the installation was made before records were kept; nothing removed";

}  // namespace zorn::run
