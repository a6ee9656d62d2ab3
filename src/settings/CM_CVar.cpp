// Values of the deployment constants.
#include "settings/CM_CVar.h"

#include "settings/Deployment.h"

// Defines the deployment's names and addresses. Most are constant; the drive root, the two web
// bases, the release key in force and the FTP TLS policy are writable. ApplyDeploymentSettings can
// replace the last four after start-up, and a value it rejects leaves the default, except for an
// unusable release key, which is kept.
const std::u16string cs_IniFile = u"zorn_Update.ini";
std::u16string cs_DriveRoot = u"C:\\";
const std::u16string cs_AppDir = u"zorn_ERP10\\";
const std::u16string cs_CtiDir = u"zorn_CTI10\\";
const std::u16string cs_EtsDir = u"zorn_ETS9\\";
const std::u16string cs_ModulesDir = u"Modules\\";
const std::u16string cs_ErpExe = u"zorn_ERP10.EXE";
const std::u16string cs_PosExe = u"zorn_POS10.EXE";
const std::u16string cs_ScmExe = u"zorn_SCM10.EXE";
const std::u16string cs_CtiExe = u"zorn_Cti10.exe";
const std::u16string cs_EtsExe = u"zorn_Ets9.exe";
const std::u16string cs_UpdateExe = u"zorn_Update10.EXE";
const std::u16string cs_CtiUpdateExe = u"zorn_CtiUpdate.EXE";
const std::u16string cs_EtsUpdateExe = u"zorn_EtsUpdate.EXE";
const std::u16string cs_FtpInstallDir = u"/ftpdown/ASP/zorn_Install/";
// A replacement from the deployment file is stored without trailing slashes.
std::u16string cs_CustInfoBase = kDefaultCustInfoBase;
std::u16string cs_SupportPageBase = kDefaultSupportPageBase;
// ZORN_RELEASE_KEY of the build (src/settings/CMakeLists.txt).
const std::u16string cs_BuiltInReleaseKey = u"" ZORN_BUILT_IN_RELEASE_KEY;
// Copied at start-up, so it must stay below cs_BuiltInReleaseKey: globals of one source file are
// initialised in the order of their definition.
std::u16string cs_ReleaseKey = cs_BuiltInReleaseKey;
zorn::net::TlsPolicy cs_FtpTls = kDefaultFtpTls;
const std::u16string cs_SystemZip = u"zorn_System10.Zip";
const std::u16string cs_OdacZip = u"zorn_Odac.Zip";
const std::u16string cs_ErpZip = u"zorn_ERP10.Zip";
const std::u16string cs_PosZip = u"zorn_Pos10.ZIp";
const std::u16string cs_ScmZip = u"zorn_Scm10.ZIp";
const std::u16string cs_CtiZip = u"zorn_Cti10.ZIp";
const std::u16string cs_EtsZip = u"zorn_Ets9.Zip";
