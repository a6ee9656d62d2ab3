// The files of a program's release, made once for a run.
#include "run/ReleaseFile.h"

#include "settings/CM_CVar.h"

namespace zorn::run {
namespace {

// Builds the records of a release from one template, so that an installation and a layout use the
// same file names and differ only in their folders. Names are appended to the folders as they
// stand, so each folder must already end with a separator.
ProgramFiles Files(const install::InstallProgram& program, const std::u16string& libraryFolder,
                   const std::u16string& archiveFolder, const std::u16string& modulesDir,
                   const std::u16string& programDir) {
  auto file = [](const std::u16string& name, const std::u16string& folder,
                 const std::u16string& unpackInto) {
    return ReleaseFile{name, folder + name, unpackInto, {}, {}, {}};
  };
  // The values follow the member order of ProgramFiles. Four of them have the same type, so a
  // swapped pair would still compile.
  return {file(install::kLibraryFile, libraryFolder, u""),
          file(cs_SystemZip, archiveFolder, modulesDir),
          file(cs_OdacZip, archiveFolder, u""),
          file(program.archive, archiveFolder, programDir),
          program.installsSystem};
}

}  // namespace

ProgramFiles ProgramFiles::ForInstall(const install::InstallProgram& program,
                                      const RunPlan& plan) {
  return Files(program, plan.programDir, plan.workDir, plan.modulesDir, plan.programDir);
}

ProgramFiles ProgramFiles::ForLayout(const install::InstallProgram& program,
                                     const std::u16string& folder) {
  return Files(program, folder, folder, u"", u"");
}

// The pointers lead into this object: it must outlive them, and a copy of it does not take them
// along.
std::vector<ReleaseFile*> ProgramFiles::All() { return {&library, &system, &odac, &archive}; }

std::vector<ReleaseFile*> ProgramFiles::Fetched() {
  if (withSystem) return {&library, &system, &archive};
  return {&library, &archive};
}

}  // namespace zorn::run
