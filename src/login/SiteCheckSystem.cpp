// The reachability check's system ties.
#include "login/SiteCheckSystem.h"

#include "settings/CM_GVar.h"
#include "util/ActivityLog.h"
#include "util/Stores.h"

namespace zorn::login {

// Binds the reachability pass to the registry and the activity log.
std::u16string ReadSiteOfUse() {
  return util::ReadRegString(u"사용처", u"", kHeadOffice, false, gs_RegKey);
}

SiteCheckEnv SystemSiteCheckEnv() {
  return {
      [](const std::u16string& address, int port) {
        return EchoTest(address, port, util::WriteLog);
      },
      util::WriteLog,
      ReadSiteOfUse,
  };
}

}  // namespace zorn::login
