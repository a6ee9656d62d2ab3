// A repair (/REPAIR): the run of an installation over the program installed on this PC, which
// fetches only the files that are missing or differ from the release (the update's path),
// registers the controls and makes the link again. What it starts from and what it tells.
#pragma once

#include <cstddef>
#include <string>

#include "stage/StagedRelease.h"

namespace zorn::run {

// The drive root the installed program lies under, or why there is nothing to repair.
struct RepairTarget {
  std::u16string root;   // "C:\" as the installation's record names it; empty with `error`
  std::u16string error;  // "ETS is not installed on this PC: nothing to repair"
};

// The installation of the program: its record's folder when it has one (the machine's for an
// elevated run, then the user's), otherwise, for an installation made before records were
// kept, the program's folder under `chosenRoot` when it holds the program's updater.
RepairTarget FindInstallationToRepair(int program, const std::u16string& chosenRoot);

// How many staged files repair something: their target is missing or differs from them.
size_t FilesRepaired(const stage::StagedRelease& staged);

// The log's line at a repair's end: "repair of ETS: 3 files repaired, 41236 bytes fetched".
std::u16string RepairLogLine(int program, size_t files, int64_t bytes);

}  // namespace zorn::run
