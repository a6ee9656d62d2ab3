// The installation a repair starts from, and its count of the files it puts right.
#include "run/Repair.h"

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "fs/FsPort.h"
#include "install/InstallPrograms.h"
#include "login/Programs.h"
#include "run/ContentDigest.h"
#include "run/InstallationRecordStore.h"

namespace zorn::run {

// Finds the root a repair should run against, then measures and words what the repair did. An
// installation record, once found, decides alone, and the chosen root is tried only when there is
// none. Failures come back as text in the target's error, with an empty root.
RepairTarget FindInstallationToRepair(int program, const std::u16string& chosenRoot) {
  const login::ProgramInfo* info = login::ProgramOf(program);
  const install::InstallProgram* installed = install::InstallProgramOf(program);
  if (!info || !installed) return {u"", u"unknown program"};
  const std::u16string name = deploy::ProgramNameOf(program);
  const std::u16string folder(info->folder);
  std::optional<FoundRecord> found;
  try {
    found = LoadInstallationRecord(program);
  } catch (const Error& e) {
    // An unreadable record ends the search, since falling back to the chosen root could repair a
    // different copy.
    return {u"", e.Message()};
  }
  if (found) {
    const std::u16string& dir = found->record.programDir;
    // Cuts the program's folder off the end, ignoring case: with a folder of "Apps\X\",
    // "C:\apps\x\" leaves "C:\". The strict ">" ensures that the root left over is not empty.
    if (dir.size() > folder.size() &&
        fs::FoldedName(dir.substr(dir.size() - folder.size())) == fs::FoldedName(folder))
      return {dir.substr(0, dir.size() - folder.size()), u""};
    return {u"", u"the installation record names a folder that is not " + name + u"'s: " + dir};
  }
  if (fs::Exists(chosenRoot + folder + installed->updater)) return {chosenRoot, u""};
  return {u"", name + u" is not installed on this PC: nothing to repair"};
}

// Compares against the targets as they are on the disk now, so it has to run before the staged
// files replace them; afterwards they would match and not be counted.
size_t FilesRepaired(const stage::StagedRelease& staged) {
  size_t count = 0;
  for (const stage::StagedFile& file : staged.Files()) {
    const std::optional<zip::TZXContent> now = ContentOfFile(file.target);
    // A staged file without a digest cannot be shown to match, so it counts as repaired.
    const bool same = now && file.digest && now->size == file.size && now->digest == *file.digest;
    if (!same) ++count;
  }
  return count;
}

std::u16string RepairLogLine(int program, size_t files, int64_t bytes) {
  return u"repair of " + deploy::ProgramNameOf(program) + u": " + U16(std::to_string(files)) +
         (files == 1 ? u" file" : u" files") + u" repaired, " + U16(std::to_string(bytes)) +
         u" bytes fetched";
}

}  // namespace zorn::run
