// The exit codes of an unattended run, from the one declared list in ExitCodes.inc.
#pragma once

#include <string>

namespace zorn::deploy {

enum class ExitCode : int {
#define ZORN_EXIT_CODE(name, number, text, removalText) name = number,
#include "deploy/ExitCodes.inc"
#undef ZORN_EXIT_CODE
};

// What the code means, as the log's last line says it (of a removal: `removal`).
std::u16string ExitCodeText(ExitCode code, bool removal = false);

// The log's last line: "exit <number>: <meaning>[: <why>]".
std::u16string OutcomeLine(ExitCode code, const std::u16string& why, bool removal = false);

}  // namespace zorn::deploy
