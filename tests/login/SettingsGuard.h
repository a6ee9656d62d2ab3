// Empties the connection and run settings a test changes, before and after it.
#pragma once

#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"

namespace zorn::test {

// Puts the shared global settings back to fixed starting values; SettingsGuard does this when
// built and again when destroyed, so that one test's values do not reach the next.
inline void ResetLoginSettings() {
  for (auto* s : {&gs_DbInIp, &gs_DbOutIp, &gs_DbNewIp, &gs_DbRealIp, &gs_DbInPort,
                  &gs_DbOutPort, &gs_DbNewPort, &gs_DbInSid, &gs_DbOutSid, &gs_DbNewSid,
                  &gs_DbUser, &gs_DbPw, &gs_VendorCd, &gs_FtpInIp, &gs_FtpOutIp, &gs_FtpPort,
                  &gs_FtpUser, &gs_FtpPass, &gs_FtpAdmin, &gs_FtpAdminPass, &gs_WebInAddr,
                  &gs_WebOutAddr, &gs_ExeDir, &gs_LocalIp, &gs_FtpServer, &gs_ProgramDir,
                  &gs_ModulesDir})
    s->clear();
  cs_DriveRoot = u"C:\\";
  gb_FtpPassive = true;
}

// Earlier values are not saved: destruction leaves the same fixed state, not the one found before.
struct SettingsGuard {
  SettingsGuard() { ResetLoginSettings(); }
  ~SettingsGuard() { ResetLoginSettings(); }
};

}  // namespace zorn::test
