// The per-program table of the installation run.
#include "install/InstallPrograms.h"

#include <iterator>

#include "settings/CM_CVar.h"

namespace zorn::install {

// Holds the fixed table of programs, looked up by position, and builds the arguments for the
// desktop link. The table is made once, on the first call, so a returned pointer stays valid and
// the caller must not free it.
const InstallProgram* InstallProgramOf(int index) {
  static const InstallProgram kPrograms[] = {
      {cs_ErpZip, cs_UpdateExe, u"", u"zorn_ERP10", cs_ErpExe, true, false},
      {cs_PosZip, cs_UpdateExe, u"", u"zorn_POS10", cs_PosExe, true, false},
      {cs_ScmZip, cs_UpdateExe, u"", u"zorn_SCM10", cs_ScmExe, true, false},
      {cs_CtiZip, cs_CtiUpdateExe, u" RUN zorn_Cti10.exe", u"zorn_CTI10", cs_CtiExe, true, true},
      {cs_EtsZip, cs_EtsUpdateExe, u"", u"zorn_Ets9", cs_EtsExe, false, true},
  };
  if (index < 0 || index >= static_cast<int>(std::size(kPrograms))) return nullptr;
  return &kPrograms[index];
}

std::u16string RunArguments(std::u16string_view exe) {
  // The name goes in unescaped, so it must not contain a double quote.
  return u"\"RUN\" \"" + std::u16string(exe) + u"\" ";
}

}  // namespace zorn::install
