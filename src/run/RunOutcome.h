// How an installation run ended, with its reason: what a window shows and what an unattended
// run turns into its exit code.
#pragma once

#include <string>

namespace zorn::run {

enum class RunResult {
  Installed,               // every step done
  InstalledRestartNeeded,  // every step done; files in use are replaced at the next restart
  Stopped,                 // a stop was asked for (stop button, close request, log-off)
  Refused,                 // a check refused the release (signature, digest, release number)
  Failed,                  // a step failed and no retry followed
};

struct RunOutcome {
  RunResult result = RunResult::Failed;
  std::u16string reason;

  bool Installed() const {
    return result == RunResult::Installed || result == RunResult::InstalledRestartNeeded;
  }
};

}  // namespace zorn::run
