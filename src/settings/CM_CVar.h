// The suite's deployment constants: names of the installed applications' folders,
// executables, archives and configuration file, the FTP folder of the archives and the
// vendor's two web endpoints. Folder values end with a backslash.
#pragma once

#include <string>

#include "net/TlsPolicy.h"

extern const std::u16string cs_IniFile;        // "zorn_Update.ini"
extern std::u16string cs_DriveRoot;            // "C:\", rewritten at every panel click
extern const std::u16string cs_AppDir;         // ERP, POS and SCM
extern const std::u16string cs_CtiDir;
extern const std::u16string cs_EtsDir;
extern const std::u16string cs_ModulesDir;
extern const std::u16string cs_ErpExe;
extern const std::u16string cs_PosExe;
extern const std::u16string cs_ScmExe;
extern const std::u16string cs_CtiExe;
extern const std::u16string cs_EtsExe;
extern const std::u16string cs_UpdateExe;      // updater after ERP, POS or SCM
extern const std::u16string cs_CtiUpdateExe;
extern const std::u16string cs_EtsUpdateExe;
extern const std::u16string cs_FtpInstallDir;  // FTP folder holding every install archive
extern std::u16string cs_CustInfoBase;         // scheme and host of the customer-information service
extern std::u16string cs_SupportPageBase;      // scheme and host of the remote-support page
// The vendor's release key (base64 of an ECDSA P-256 SubjectPublicKeyInfo), empty for none:
// when set, every download must match the signed digest list of its folder. It starts as
// the key built into the program (the build's ZORN_RELEASE_KEY, empty for none); the
// deployment file's ReleaseKey= replaces it.
extern const std::u16string cs_BuiltInReleaseKey;
extern std::u16string cs_ReleaseKey;
// TLS to the file server: the deployment's FtpTls= (auto when the file does not say require
// or off); the command line's /FTPTLS=REQUIRE sets require at start-up.
extern zorn::net::TlsPolicy cs_FtpTls;
// Archive names are asked of the FTP server exactly as written, capitals included.
extern const std::u16string cs_SystemZip;
extern const std::u16string cs_OdacZip;
extern const std::u16string cs_ErpZip;
extern const std::u16string cs_PosZip;
extern const std::u16string cs_ScmZip;
extern const std::u16string cs_CtiZip;
extern const std::u16string cs_EtsZip;
