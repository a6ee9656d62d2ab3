// The installation record and the programs-list entry of a complete installation.
#include "run/RecordInstallation.h"

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "install/InstalledRelease.h"
#include "install/ProgramsEntry.h"
#include "run/ContentDigest.h"
#include "run/InstallationRecordStore.h"
#include "run/OcxRegistration.h"
#include "run/Places.h"
#include "run/ShellLink.h"
#include "settings/CM_CVar.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

using deploy::LogStep;

bool Inside(const std::u16string& path, const std::u16string& folder) {
  return !folder.empty() && path.size() > folder.size() &&
         fs::FoldedName(path.substr(0, folder.size())) == fs::FoldedName(folder);
}

// The controls RegisterOcxFiles registered: every brought ".ocx" under the modules folder,
// and under the program's folder for a program whose own folder is registered too.
bool Registered(const std::u16string& path, const RunPlan& plan,
                const install::InstallProgram& program) {
  const size_t name = path.find_last_of(u'\\');
  if (!IsControlFile(name == path.npos ? path : path.substr(name + 1))) return false;
  return Inside(path, plan.modulesDir) ||
         (program.registersProgramFolder && Inside(path, plan.programDir));
}

InstallationRecord RecordOf(const RunPlan& plan, const install::InstallProgram& program,
                            const UnpackedFiles& brought, uint64_t& bytes) {
  InstallationRecord record;
  record.program = plan.program;
  record.programDir = plan.programDir;
  record.modulesDir = plan.modulesDir;
  record.configFile = plan.programDir + cs_IniFile;
  const std::u16string name(program.shortcutName);
  const std::u16string link = DesktopLinkPath(plan.linkFolder, name);
  if (!link.empty() && fs::Exists(link)) {
    record.link = link;
    record.linkTarget = plan.programDir + program.updater;
  }
  brought.ForEach([&](const UnpackedFiles::File& file) {
    // The configuration file the run changed after the archive wrote it goes as the
    // configuration file; a file without a digest cannot be told unchanged and stays.
    if (!file.content || fs::FoldedName(file.path) == fs::FoldedName(record.configFile)) return;
    record.files.push_back({file.path, *file.content});
    bytes += file.content->size;
    if (Registered(file.path, plan, program)) record.controls.push_back(file.path);
  });
  // The library the run fetched into the program's folder before the archives: as it is now,
  // checked and unchanged since the fetch.
  const std::u16string library = plan.programDir + install::kLibraryFile;
  if (!brought.Contains(library)) {
    if (const std::optional<zip::TZXContent> content = ContentOfFile(library)) {
      record.files.push_back({library, *content});
      bytes += content->size;
    }
  }
  return record;
}

// An update's record keeps the files of the earlier record that this release no longer brings
// and that are still as installed (they stay on the disk: a removal must still take them).
void KeepEarlierFiles(InstallationRecord& record, install::RecordScope scope, uint64_t& bytes) {
  std::optional<FoundRecord> found;
  try {
    found = LoadInstallationRecord(record.program);
  } catch (const Error& e) {
    LogStep(u"earlier installation record not read: " + e.Message());
    return;
  }
  if (!found || found->scope != scope || !SameFolder(found->record.programDir, record.programDir))
    return;
  const size_t before = record.files.size();
  CarryOverUnchangedFiles(found->record, record,
                          [](const std::u16string& path) { return ContentOfFile(path); });
  for (size_t i = before; i < record.files.size(); ++i) bytes += record.files[i].content.size;
  if (record.files.size() > before)
    LogStep(u"installation record: files of the earlier installation that this release does not "
            u"bring, kept in it: " + U16(std::to_string(record.files.size() - before)));
}

}  // namespace

void RecordInstallation(const RunPlan& plan, const install::InstallProgram& program,
                        const UnpackedFiles& brought, std::optional<uint32_t> release) {
  try {
    uint64_t bytes = 0;
    InstallationRecord record = RecordOf(plan, program, brought, bytes);
    const install::RecordScope scope = install::RecordScopeOfThisProcess();
    KeepEarlierFiles(record, scope, bytes);
    const std::u16string uninstaller = SaveInstallationRecord(record, scope);
    LogStep(u"installation record: " + RecordFolder(plan.program, scope) + kRecordFile + u", " +
            U16(std::to_string(record.files.size())) + u" files, " +
            U16(std::to_string(record.controls.size())) + u" controls");

    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    install::EntryFacts facts;
    facts.program = plan.program;
    facts.displayName = std::u16string(program.shortcutName);
    facts.programDir = plan.programDir;
    facts.mainExe = plan.programDir + program.mainExe;
    facts.uninstaller = uninstaller;
    facts.bytes = bytes;
#ifdef ZORN_VERSION
    facts.suiteVersion = U16(ZORN_VERSION);
#endif
    facts.release = release;
    facts.year = today.wYear;
    facts.month = today.wMonth;
    facts.day = today.wDay;
    const install::ProgramsEntry entry = install::MakeProgramsEntry(facts);
    install::WriteProgramsEntry(plan.program, entry, scope);
    LogStep(u"programs list: " + install::ProgramsEntryName(plan.program) + u" " +
            entry.displayVersion +
            (scope == install::RecordScope::Machine ? u" (this machine's)" : u" (this user's)"));
  } catch (const Error& e) {
    LogStep(u"installation record not written: " + e.Message());
  }
}

}  // namespace zorn::run
