// What the program does with its command line before the window exists: the installation
// log's section, the usage (/?), a refused command line, and a second installer of the
// same session.
#pragma once

#include <string>
#include <vector>

#include "deploy/CommandLine.h"
#include "deploy/ExitCodes.h"

// Opens the log (/LOG or the temporary folder's zorn_Install.log) with this run's section.
void OpenInstallLog(const zorn::deploy::ParsedCommandLine& parsed,
                    const std::vector<std::u16string>& args);

// The usage on the console the program was started from, or in a box when there is none.
int ShowUsage();

// A command line that cannot be used: logged, shown in a box unless the run is unattended.
int RefuseCommandLine(const zorn::deploy::ParsedCommandLine& parsed);

// Another installer holds the session's lock: its window comes to the front (a window run)
// and this one ends with 1618.
int AnotherInstallerRunning(const zorn::deploy::DeployOptions& options);

// The name of the lock that keeps one installer per user session.
inline constexpr char16_t kSessionLockName[] = u"Tamsel.zorn_Install";

// Logs the outcome line and answers the code as the process's exit code.
int EndWith(zorn::deploy::ExitCode code, const std::u16string& why);
// The same for a removal (/UNINSTALL): the codes' meanings as a removal's.
int EndRemovalWith(zorn::deploy::ExitCode code, const std::u16string& why);
