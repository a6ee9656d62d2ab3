// What an installation run fetches, starts and leaves behind for each program of the suite,
// by program index (0 ERP, 1 POS, 2 SCM, 3 CTI, 4 ETS).
#pragma once

#include <string>
#include <string_view>

namespace zorn::install {

struct InstallProgram {
  const std::u16string& archive;     // program archive, named exactly as on the server
  const std::u16string& updater;     // updater started after unpacking, in the program folder
  std::u16string_view updaterParams; // its command line ("" for none)
  std::u16string_view shortcutName;  // the desktop link's name and description
  const std::u16string& mainExe;     // the executable the link's RUN arguments name
  bool installsSystem;               // the shared system archive and the fonts
  bool registersProgramFolder;       // controls of the program folder too, after the modules
};

// nullptr for an index outside 0..4.
const InstallProgram* InstallProgramOf(int index);

// "RUN" and the executable, each in double quotes, a blank between and a blank after:
// the arguments the desktop link hands to the updater.
std::u16string RunArguments(std::u16string_view exe);

// The library the run fetches first into the program folder.
inline constexpr char16_t kLibraryFile[] = u"ZipLib190.dll";

// The registry value that says whether the system files are complete ("N" while a run is
// installing them, "Y" once the program archive is unpacked).
inline constexpr char16_t kSystemInstalledValue[] = u"시스템설치";

}  // namespace zorn::install
