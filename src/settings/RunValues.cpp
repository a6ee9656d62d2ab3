// Initial values of the run values.
#include "settings/RunValues.h"

std::u16string gs_FtpServer;
int gi_ProgramIndex = 0;
std::u16string gs_ProgramDir;
std::u16string gs_ModulesDir;
std::u16string gs_FtpErrors;
int gi_FtpTries = 0;
double gd_TotalDone = 0.0;
bool gb_StopRequested = false;
