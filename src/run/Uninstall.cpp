// The uninstall run over an installation record.
#include "run/Uninstall.h"

#include <algorithm>
#include <set>

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "install/InstalledRelease.h"
#include "install/ProgramsEntry.h"
#include "run/ContentDigest.h"
#include "run/InstallationRecordStore.h"
#include "run/OcxRegistration.h"
#include "run/ShellLink.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

using deploy::LogStep;

// Removes one installed program by its saved record. RunUninstall loads the record and hands it to
// a Removal, whose constructor first gathers the files that other programs' records list. Run then
// works through controls, files, configuration, link, registry-side entries and folders, and a
// step that fails is noted while the later ones still run. The steps share the counters and flags
// at the end of the class, from which Run makes its outcome.
std::u16string FolderOf(const std::u16string& path) {
  const size_t last = path.find_last_of(u'\\');
  return last == path.npos ? std::u16string() : path.substr(0, last + 1);
}

// One removal, used once: construct it, then call Run. The record_ member refers into found_, so
// an object must not be copied or moved: the new one's record_ would not refer to its own found_.
class Removal {
 public:
  // The member found_ is declared before record_ and so is ready when record_ is bound to it. The
  // parameter has been moved from by then, so the body reads record_ only.
  explicit Removal(FoundRecord found) : found_(std::move(found)), record_(found_.record) {
    for (const RecordedFile& file : record_.files) recorded_.Add(file.path, file.content);
    NoteOtherInstallations();
  }

  RunOutcome Run() {
    const std::u16string name = deploy::ProgramNameOf(record_.program);
    LogStep(u"removal of " + name + u" from " + record_.programDir + u" by the record in " +
            found_.folder);
    UnregisterControls();
    RemoveFiles();
    RemoveConfiguration();
    RemoveLink();
    Attempt(u"release record", [&] { install::ForgetInstalledRelease(record_.program, found_.scope); });
    Attempt(u"programs-list entry",
            [&] { install::RemoveProgramsEntry(record_.program, found_.scope); });
    // Has to follow the files, the configuration file and the link, because a folder that still
    // holds one of them cannot be removed.
    RemoveEmptyFolders();
    RemoveInstallationRecord(found_);
    // The counts cover recorded files only. With ten recorded, of which seven are deleted, one is
    // changed, one waits for the restart and one was already gone, the log says 7 removed and 1
    // kept.
    LogStep(u"removal of " + name + u": " + U16(std::to_string(removed_)) + u" files removed, " +
            U16(std::to_string(kept_)) + u" kept");
    // A failure outranks a pending restart: when both flags are set, the outcome is Failed and the
    // restart is found only in the log.
    if (failed_) return {RunResult::Failed, u"not everything could be removed (see the log)"};
    if (restartNeeded_)
      return {RunResult::InstalledRestartNeeded, u"files in use are removed at the next restart"};
    return {RunResult::Installed, name + u" removed"};
  }

 private:
  // Runs a step that reports trouble by throwing, and turns an Error into failed_ and a log line
  // so that the steps after it still run. Other exception types pass through.
  template <class Step>
  void Attempt(const std::u16string& what, Step step) {
    try {
      step();
    } catch (const Error& e) {
      failed_ = true;
      LogStep(what + u" not removed: " + e.Message());
    }
  }

  // The ERP, the POS and the SCM share one folder and its system files: what another
  // program's installation recorded stays for it.
  void NoteOtherInstallations() {
    // Program numbers are taken to run from 0 without a gap; the first number without a name ends
    // the loop.
    for (int other = 0; !deploy::ProgramNameOf(other).empty(); ++other) {
      if (other == record_.program) continue;
      try {
        const std::optional<FoundRecord> found = LoadInstallationRecord(other);
        if (!found) continue;
        for (const RecordedFile& file : found->record.files)
          othersFiles_.insert(fs::FoldedName(file.path));
        othersFiles_.insert(fs::FoldedName(found->record.configFile));
      } catch (const Error& e) {
        LogStep(u"another program's record not read: " + e.Message());
      }
    }
  }

  bool Others(const std::u16string& path) const {
    // Both sides are folded, so a different letter case in the two records still matches. The log
    // line is written here, which spares the callers their own; a control that is also a recorded
    // file can be logged twice.
    if (!othersFiles_.contains(fs::FoldedName(path))) return false;
    LogStep(u"kept (another program's installation has it): " + path);
    return true;
  }

  bool Unchanged(const std::u16string& path, const zip::TZXContent& content) const {
    const std::optional<zip::TZXContent> now = ContentOfFile(path);
    // A file whose content could not be determined counts as changed, and RemoveFiles then keeps
    // it.
    return now && *now == content;
  }

  // Before their files go: each control, the last registered first, while it and what it
  // loads are still what the installation wrote (ControlLibraries judges, as for the
  // registration). A changed or missing control is not loaded.
  void UnregisterControls() {
    for (auto control = record_.controls.rbegin(); control != record_.controls.rend(); ++control) {
      if (!fs::Exists(*control) || Others(*control)) continue;
      try {
        UnregisterControl(*control, record_.modulesDir, recorded_);
        LogStep(u"control unregistered: " + *control);
      } catch (const Error& e) {
        // Only logged: failed_ stays as it is, and RemoveFiles still treats the control's file
        // like the others.
        LogStep(u"control not unregistered: " + *control + u": " + e.Message());
      }
    }
  }

  void RemoveFiles() {
    for (const RecordedFile& file : record_.files) {
      // A file that is already gone is neither an error nor counted.
      if (!fs::Exists(file.path)) continue;
      // Asked before the content check, so a shared file is kept whether or not it changed, and is
      // not read for its digest.
      if (Others(file.path)) {
        ++kept_;
        continue;
      }
      if (!Unchanged(file.path, file.content)) {
        ++kept_;
        LogStep(u"kept (changed since the installation): " + file.path);
        continue;
      }
      // Set by RemoveFileInUse when it succeeded only in scheduling the deletion; such a file is
      // not added to removed_.
      bool atRestart = false;
      const fs::Status removed = fs::RemoveFileInUse(file.path, atRestart);
      if (!removed) {
        failed_ = true;
        LogStep(u"not removed: " + removed.Text());
      } else if (atRestart) {
        restartNeeded_ = true;
        LogStep(u"in use, removed at the next restart: " + file.path);
      } else {
        ++removed_;
      }
    }
  }

  void RemoveConfiguration() {
    // No content is compared here, unlike in RemoveFiles: the configuration file goes even when it
    // was edited after the installation.
    if (record_.configFile.empty() || Others(record_.configFile)) return;
    if (const fs::Status removed = fs::RemoveFile(record_.configFile); !removed) {
      failed_ = true;
      LogStep(u"configuration file not removed: " + removed.Text());
    } else {
      LogStep(u"configuration file removed: " + record_.configFile);
    }
  }

  // The link while it still starts the program's updater: one the user pointed elsewhere,
  // or made anew under the name, is the user's.
  void RemoveLink() {
    if (record_.link.empty() || !fs::Exists(record_.link)) return;
    const std::u16string target = ShellLinkTarget(record_.link);
    // A link the shell cannot read gives an empty target, which differs from a recorded one, so
    // the link is kept and logged as starting "nothing known".
    if (fs::FoldedName(target) != fs::FoldedName(record_.linkTarget)) {
      LogStep(u"link kept (it starts " + (target.empty() ? u"nothing known" : target) + u"): " +
              record_.link);
      return;
    }
    if (const fs::Status removed = fs::RemoveFile(record_.link); !removed) {
      failed_ = true;
      LogStep(u"link not removed: " + removed.Text());
    } else {
      LogStep(u"link removed: " + record_.link);
    }
  }

  // The folders of the recorded files and their parents up to the program's folder, deepest
  // first; only an empty one goes (a user's file keeps its folder).
  void RemoveEmptyFolders() {
    std::set<std::u16string> folders;
    const std::u16string top = fs::FoldedName(record_.programDir);
    // Climbs from a file to the program's folder. With programDir "C:\zorn_ERP10\", the path
    // "C:\zorn_ERP10\Modules\a.ocx" adds "C:\zorn_ERP10\Modules\" and "C:\zorn_ERP10\"; "C:\" is
    // shorter than programDir and ends the loop. The last backslash is cut before each FolderOf,
    // which would otherwise return the same folder again. A file outside the program's folder adds
    // nothing.
    auto add = [&](const std::u16string& path) {
      for (std::u16string folder = FolderOf(path);
           folder.size() >= record_.programDir.size() &&
           fs::FoldedName(folder).starts_with(top);
           folder = FolderOf(folder.substr(0, folder.size() - 1)))
        folders.insert(folder);
    };
    for (const RecordedFile& file : record_.files) add(file.path);
    if (!record_.configFile.empty()) add(record_.configFile);
    std::vector<std::u16string> deepestFirst(folders.begin(), folders.end());
    // A folder's path is longer than its parent's, so sorting by length puts every child before
    // its parent.
    std::sort(deepestFirst.begin(), deepestFirst.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // RemoveDirectoryW refuses a folder that is not empty, and that refusal is the check for
    // leftover files; the result is therefore ignored.
    for (const std::u16string& folder : deepestFirst) ::RemoveDirectoryW(sys::WP(folder));
    if (fs::Exists(record_.programDir)) LogStep(u"folder kept (not empty): " + record_.programDir);
  }

  FoundRecord found_;
  const InstallationRecord& record_;
  UnpackedFiles recorded_;  // the record's files, as ControlLibraries takes them
  std::set<std::u16string> othersFiles_;  // other programs' recorded files, folded
  int removed_ = 0;
  int kept_ = 0;
  // Set when a file, the configuration file, the link or an entry run through Attempt could not be
  // removed; a control that does not unregister leaves it alone.
  bool failed_ = false;
  bool restartNeeded_ = false;
};

}  // namespace

// A record that cannot be read and a missing one both end here as Failed, before a Removal exists,
// so nothing has been touched.
RunOutcome RunUninstall(int program) {
  std::optional<FoundRecord> found;
  try {
    found = LoadInstallationRecord(program);
  } catch (const Error& e) {
    return {RunResult::Failed, e.Message()};
  }
  if (!found) return {RunResult::Failed, kNoRecordReason};
  return Removal(std::move(*found)).Run();
}

}  // namespace zorn::run
