// What a complete installation leaves for its removal: the installation record with the
// uninstall program beside it (run/InstallationRecordStore.h), and the program's entry in the
// system's programs list (install/ProgramsEntry.h) whose commands start that program.
#pragma once

#include <cstdint>
#include <optional>

#include "install/InstallPrograms.h"
#include "run/RunPlan.h"
#include "run/UnpackedFiles.h"

namespace zorn::run {

// After the release record: records every file the run brought with its size and digest, the
// configuration file, the desktop link and the controls the run registered, then writes the
// entry (an update rewrites both). A failure is logged; the installation stands.
void RecordInstallation(const RunPlan& plan, const install::InstallProgram& program,
                        const UnpackedFiles& brought, std::optional<uint32_t> release);

}  // namespace zorn::run
