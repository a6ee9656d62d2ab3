// The reachability check's ties to the system: the registry's site value, the activity
// log and the real one-second connect test. Windows only.
#pragma once

#include <string>

#include "login/Reachability.h"

namespace zorn::login {

// "사용처" under HKEY_CURRENT_USER\gs_RegKey; "본사" when the key or value is missing or empty.
std::u16string ReadSiteOfUse();

// EchoTest with WriteLog, WriteLog, ReadSiteOfUse.
SiteCheckEnv SystemSiteCheckEnv();

}  // namespace zorn::login
