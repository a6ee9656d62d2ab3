// Initial values of the shared settings.
#include "settings/CM_GVar.h"

#include "settings/Deployment.h"

// Holds the process-wide settings. The connection values start empty, while the registry key, the
// scrambler's numbers and the passive-FTP choice start with usable defaults.
std::u16string gs_DbInIp;
std::u16string gs_DbOutIp;
std::u16string gs_DbNewIp;
std::u16string gs_DbRealIp;
std::u16string gs_DbInPort;
std::u16string gs_DbOutPort;
std::u16string gs_DbNewPort;
std::u16string gs_DbInSid;
std::u16string gs_DbOutSid;
std::u16string gs_DbNewSid;
std::u16string gs_DbUser;
std::u16string gs_DbPw;
std::u16string gs_VendorCd;
std::u16string gs_FtpInIp;
std::u16string gs_FtpOutIp;
std::u16string gs_FtpPort;
std::u16string gs_FtpUser;
std::u16string gs_FtpPass;
std::u16string gs_FtpAdmin;
std::u16string gs_FtpAdminPass;
std::u16string gs_WebInAddr;
std::u16string gs_WebOutAddr;

std::u16string gs_RegKey = u"Software\\Tamsel\\Erp";
// The deployment file may replace this and the two numbers below with decimal values from 0 to
// 65535; 65536 is rejected and the default stays.
uint16_t gw_ScrambleKey = kDefaultScrambleKey;
uint16_t gw_ScrambleMultiplier = kDefaultScrambleMultiplier;
uint16_t gw_ScrambleAddend = kDefaultScrambleAddend;
bool gb_FtpPassive = true;
std::u16string gs_ExeDir;
std::u16string gs_LogDir;
std::u16string gs_LocalIp;
