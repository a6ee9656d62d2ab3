// Writing the install configuration file and preparing the chosen program's folder.
// Windows only.
#pragma once

#include <string>
#include <string_view>

#include "login/InstallConfig.h"

namespace zorn::login {

// The 25 connection keys into section prefix + "CONFIG", one private-profile write each.
// A failed write raises "Unable to write to <path>"; keys written before it stay.
void WriteConfigSection(const std::u16string& iniPath, std::u16string_view sectionPrefix,
                        const ConfigInputs& inputs);

// The connection keys of a program: CTI_CONFIG for index 3, CONFIG for 0, 1, 2 and 4,
// nothing for any other index.
void WriteInstallConfig(const std::u16string& iniPath, int programIndex,
                        const ConfigInputs& inputs);

// FTP_EXEC (the program's main executable) into section CONFIG, for every program.
void WriteProgramExec(const std::u16string& iniPath, int programIndex);

// Creates the folder with every missing parent (fs::MakeFolderPath); throws zorn::Error
// with what failed ("Cannot create the folder X (reason)", "Folder link not followed: X").
void CreateFolderPath(const std::u16string& folder);

// Replaces this process's Path with the folder; programs started later inherit it.
void SetProcessPath(const std::u16string& folder);

}  // namespace zorn::login
