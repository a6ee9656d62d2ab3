// Values of the installer's own run: the chosen file server and application, its
// folders, and the state of the FTP, progress and stop routines.
#pragma once

#include <string>

extern std::u16string gs_FtpServer;    // file-server address chosen for the connection
extern int gi_ProgramIndex;            // 0 ERP, 1 POS, 2 SCM, 3 CTI, 4 ETS
extern std::u16string gs_ProgramDir;   // cs_DriveRoot + the application's folder
extern std::u16string gs_ModulesDir;   // gs_ProgramDir + cs_ModulesDir
extern std::u16string gs_FtpErrors;    // text of failed FTP connection attempts
extern int gi_FtpTries;                // FTP connection attempt counter
extern double gd_TotalDone;            // bytes of earlier transfers of the run
extern bool gb_StopRequested;          // a stop was requested with the stop button
