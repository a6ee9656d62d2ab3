// Writing the install configuration file; the program folder and the process Path.
#include "login/InstallConfigFile.h"

#include "base/Error.h"
#include "fs/FsPort.h"
#include "login/Programs.h"
#include "sys/win.h"
#include "util/Stores.h"

namespace zorn::login {

// Writes the chosen program's connection keys and executable name into the ini file, and prepares
// its folder and the process Path. The program table decides the section, and an unknown index
// writes nothing.
void WriteConfigSection(const std::u16string& iniPath, std::u16string_view sectionPrefix,
                        const ConfigInputs& inputs) {
  const std::u16string section = std::u16string(sectionPrefix) + kConfigSection;
  for (const auto& entry : ConnectionKeys(inputs))
    util::WriteIniString(iniPath, section, entry.key, entry.value);
}

void WriteInstallConfig(const std::u16string& iniPath, int programIndex,
                        const ConfigInputs& inputs) {
  // For index 3 the prefix makes the section CTI_CONFIG; the other programs have an empty prefix.
  if (const ProgramInfo* program = ProgramOf(programIndex))
    WriteConfigSection(iniPath, program->sectionPrefix, inputs);
}

void WriteProgramExec(const std::u16string& iniPath, int programIndex) {
  if (const ProgramInfo* program = ProgramOf(programIndex))
    util::WriteIniString(iniPath, kConfigSection, kExecKey, program->exe);
}

void CreateFolderPath(const std::u16string& folder) {
  fs::MakeFolders(folder);
}

void SetProcessPath(const std::u16string& folder) {
  ::SetEnvironmentVariableW(L"Path", sys::WP(folder));
}

}  // namespace zorn::login
