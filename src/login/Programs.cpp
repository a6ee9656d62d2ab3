// The program table and the folders of a selection.
#include "login/Programs.h"

#include "settings/CM_CVar.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"

namespace zorn::login {

// Maps a program index to its table row and derives the folders of the current selection from it.
// FixProgramFolders stores the results in shared settings, and InstallConfigPath reads
// gs_ProgramDir from there, so the folders have to be fixed first.
const ProgramInfo* ProgramOf(int index) {
  // Static, so the returned pointers stay valid after the call; folder and exe are references to
  // the cs_ strings, not copies.
  static const ProgramInfo kPrograms[] = {
      {cs_AppDir, cs_ErpExe, u"", u"본사ERP10 프로그램을 설치 하시겠습니까?"},
      {cs_AppDir, cs_PosExe, u"", u"매장POS10 프로그램을 설치 하시겠습니까?"},
      {cs_AppDir, cs_ScmExe, u"", u"SCM10 프로그램을 설치 하시겠습니까?"},
      {cs_CtiDir, cs_CtiExe, u"CTI_", u"CTI10 프로그램을 설치 하시겠습니까?"},
      {cs_EtsDir, cs_EtsExe, u"", u"ETS9 프로그램을 설치 하시겠습니까?"},
  };
  if (index < 0 || index >= static_cast<int>(std::size(kPrograms))) return nullptr;
  return &kPrograms[index];
}

std::u16string DriveOf(std::u16string_view path) {
  if (path.size() >= 2 && path[1] == u':') return std::u16string(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    // \\server\share: up to the backslash that follows the share name
    const size_t server_end = path.find(u'\\', 2);
    // A server name without a share is returned whole.
    if (server_end == std::u16string_view::npos) return std::u16string(path);
    const size_t share_end = path.find(u'\\', server_end + 1);
    return std::u16string(path.substr(0, share_end));
  }
  return {};
}

bool FixProgramFolders(int index) { return FixProgramFolders(index, DriveOf(gs_ExeDir) + u"\\"); }

bool FixProgramFolders(int index, const std::u16string& driveRoot) {
  // Set before the index is checked, so the drive root changes even when the result is false.
  cs_DriveRoot = driveRoot;
  const ProgramInfo* program = ProgramOf(index);
  if (!program) return false;
  gs_ProgramDir = cs_DriveRoot + program->folder;
  gs_ModulesDir = gs_ProgramDir + cs_ModulesDir;
  return true;
}

std::u16string InstallConfigPath() { return gs_ProgramDir + cs_IniFile; }

}  // namespace zorn::login
