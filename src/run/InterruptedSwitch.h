// Completing the switch of a run that ended part-way through it (its journal in the work
// folder), before anything else is done, with a line in the installation log.
#pragma once

#include <string>

#include "stage/StagedRelease.h"

namespace zorn::run {

// Completes the journal in the work folder, if there is one; an elevated run only takes a
// journal from a folder that only administrators may change. Returns whether a file in use
// waits for the restart.
bool CompleteInterruptedSwitch(const std::u16string& workFolder);

// The same for the work folders this installer may use: its own folder's and the machine's.
void CompleteInterruptedSwitches(const std::u16string& exeDir, const std::u16string& sourceDir);

// The hook a test build calls after each swap of a switch (the environment's
// ZORN_TEST_STOP_AFTER_SWAPS=N ends the process after N swaps, as a power cut would); none in
// the product.
stage::AfterSwap SwitchTestHook();

}  // namespace zorn::run
