// The plan from the session's settings.
#include "run/RunPlan.h"

#include "run/Places.h"
#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "util/FtpRoutines.h"

namespace zorn::run {

// Copies the settings as they stand at the call, so a later change to them does not reach the
// plan. requireSigned, allowDowngrade and repair keep their default of false; a caller that wants
// them sets them on the returned plan.
RunPlan PlanFromSettings(int program, bool inner, bool passive, const std::u16string& sourceDir,
                         const std::u16string& workDir, LinkFolder linkFolder) {
  RunPlan plan;
  plan.program = program;
  plan.server.host = inner ? gs_FtpInIp : gs_FtpOutIp;
  plan.server.port = FtpPortFromText(gs_FtpPort);
  plan.server.username = gs_FtpUser;
  plan.server.password = gs_FtpPass;
  plan.server.passive = passive;
  plan.sourceDir = WithSeparator(sourceDir);
  plan.installRoot = cs_DriveRoot;
  // Unlike sourceDir and workDir, these are taken unchanged and must already end with a separator.
  plan.programDir = gs_ProgramDir;
  plan.modulesDir = gs_ModulesDir;
  plan.workDir = WithSeparator(workDir);
  plan.linkFolder = linkFolder;
  return plan;
}

}  // namespace zorn::run
