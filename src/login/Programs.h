// The five programs of the suite as the install panels offer them, by program index
// (the panel's Tag): 0 ERP, 1 POS, 2 SCM, 3 CTI, 4 ETS.
#pragma once

#include <string>
#include <string_view>

namespace zorn::login {

struct ProgramInfo {
  const std::u16string& folder;       // folder constant under the drive root, trailing "\"
  const std::u16string& exe;          // main executable, written as FTP_EXEC
  std::u16string_view sectionPrefix;  // "CTI_" for CTI: its connection keys go to CTI_CONFIG
  std::u16string_view question;       // the confirmation question
};

// nullptr for an index outside 0..4.
const ProgramInfo* ProgramOf(int index);

// "D:" for "D:\setup\", "\\server\share" for "\\server\share\setup\", "" otherwise.
std::u16string DriveOf(std::u16string_view path);

// The folders of one selection: sets cs_DriveRoot from gs_ExeDir, and for an index 0..4
// gs_ProgramDir and gs_ModulesDir (other indexes leave those two as they are). Returns
// whether the index named a program.
bool FixProgramFolders(int index);
// The same under the given drive root (ending with "\"), which cs_DriveRoot becomes.
bool FixProgramFolders(int index, const std::u16string& driveRoot);

// The install configuration file of the program chosen last: gs_ProgramDir + cs_IniFile.
std::u16string InstallConfigPath();

}  // namespace zorn::login
