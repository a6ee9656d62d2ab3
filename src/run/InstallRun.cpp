// The steps of an installation run and its retries.
#include "run/InstallRun.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "install/EntryList.h"
#include "install/Fonts.h"
#include "install/InstallMessages.h"
#include "install/InstallPrograms.h"
#include "install/Downgrade.h"
#include "install/InstalledRelease.h"
#include "net/Socket.h"
#include "login/InstallConfig.h"
#include "release/Crypto.h"
#include "login/InstallConfigFile.h"
#include "run/ContentDigest.h"
#include "run/InterruptedSwitch.h"
#include "run/OcxRegistration.h"
#include "run/Places.h"
#include "run/RecordInstallation.h"
#include "run/Repair.h"
#include "run/RunFiles.h"
#include "run/ShellExecutePort.h"
#include "run/ShellLink.h"
#include "run/UnpackedFiles.h"
#include "run/UpdaterStart.h"
#include "settings/CM_CVar.h"
#include "stage/SwitchJournal.h"
#include "settings/CM_GVar.h"
#include "update/FetchChanged.h"
#include "util/LocalFile.h"
#include "util/Scramble.h"
#include "util/Stores.h"
#include "util/Unpack.h"

namespace zorn::run {
namespace {

using deploy::LogStep;
namespace install = zorn::install;

void WriteSystemInstalled(const char16_t* value) {
  util::WriteRegString(install::kSystemInstalledValue, value, gs_RegKey, false);
}

// How one attempt of the run ended.
enum class AttemptEnd {
  Done,   // installed
  Retry,  // a download or an unpack failed or was stopped: the retry question follows
  Ended,  // ended without the retry question (no connection, no library, an error)
};

// Whether an entry failed because a program still uses its file.
bool AnyInUse(const std::vector<zip::TZXEntryOutcome>& outcomes) {
  for (const auto& o : outcomes) {
    if (o.action == zip::TZXEntryAction::Skipped && !o.path.empty() && fs::InUse(o.path))
      return true;
  }
  return false;
}

class Installation {
 public:
  Installation(const RunPlan& plan, RunHost& host)
      : plan_(plan),
        host_(host),
        program_(*install::InstallProgramOf(plan.program)),
        releaseFiles_(ProgramFiles::ForInstall(program_, plan)),
        files_(plan, host,
               [this](const release::ReleaseCheck& check, const std::u16string& folder) {
                 JudgeRelease(check, folder);
               },
               releaseFiles_.All()) {}

  RunOutcome Run() {
    for (int attempt = 1;; ++attempt) {
      stopped_ = false;
      filesInUse_ = false;
      AttemptEnd end = AttemptEnd::Ended;
      try {
        end = Attempt(attempt);
      } catch (const ReleaseRefused& e) {
        Refuse(e.Message());  // wherever the check was first read: no retry changes it
        end = AttemptEnd::Ended;
      } catch (const AbortError&) {
        stopped_ = true;
        end = AttemptEnd::Ended;
      } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Error*>(&e);
        Notify(NoticeKind::Fault, error ? error->Message() : U16(e.what()));
        end = AttemptEnd::Ended;
      }
      if (end == AttemptEnd::Done) break;
      const char16_t* question = filesInUse_ ? install::kMsgRetryAfterClosing : install::kMsgRetry;
      if (end == AttemptEnd::Retry && !host_.StopRequested() && host_.AskRetry(question)) continue;
      if (stopped_ || host_.StopRequested()) return {RunResult::Stopped, u"stopped"};
      return {refused_ ? RunResult::Refused : RunResult::Failed,
              reason_.empty() ? u"the installation did not complete" : reason_};
    }
    const std::u16string done =
        std::u16string(program_.shortcutName) + (plan_.repair ? u" repaired" : u" installed");
    if (restartNeeded_ || files_.OldFileAside()) return {RunResult::InstalledRestartNeeded, done};
    return {RunResult::Installed, done};
  }

 private:
  void Notify(NoticeKind kind, const std::u16string& text) {
    reason_ = text;
    host_.Notice(kind, text);
  }

  // A stop asked for between steps ends the attempt as a stopped transfer does.
  bool StopNow() {
    if (!host_.StopRequested()) return false;
    stopped_ = true;
    host_.Stopped();
    Notify(NoticeKind::Plain, install::kMsgStopped);
    return true;
  }

  AttemptEnd FetchFailed() {
    stopped_ = files_.StoppedLast();
    if (stopped_) host_.Stopped();
    return AttemptEnd::Retry;
  }

  AttemptEnd Attempt(int attempt) {
    host_.Phase(RunPhase::Working);
    host_.AttemptBegins();
    LogStep(u"installation of " + std::u16string(program_.shortcutName) + u" into " +
            plan_.programDir + (attempt > 1 ? u" (again, on the open connection)" : u""));
    if (plan_.repair && attempt == 1)
      LogStep(u"repair: every installed file compared with the release, only what is missing "
              u"or differs fetched");
    // A switch that an earlier run (or attempt) left part-way is finished first.
    restartNeeded_ =
        CompleteInterruptedSwitch(plan_.workDir) ||
        restartNeeded_;
    ReleaseFile& library = releaseFiles_.library;
    ReleaseFile& system = releaseFiles_.system;
    ReleaseFile& odac = releaseFiles_.odac;
    ReleaseFile& archive = releaseFiles_.archive;
    // A source folder that holds every file needs no file server.
    if (attempt == 1 && !files_.AllInSource(releaseFiles_.Fetched()) && !files_.Connect()) {
      reason_ = u"the file server " + plan_.server.host + u" was not reached";
      return AttemptEnd::Ended;
    }

    if (!ReleaseAllowed()) return AttemptEnd::Ended;

    if (!files_.Fetch(library)) {
      stopped_ = files_.StoppedLast();
      if (stopped_) host_.Stopped();
      Notify(NoticeKind::Info, install::kMsgLibraryNotFetched);
      return AttemptEnd::Ended;
    }

    host_.Phase(RunPhase::Transferring);
    if (program_.installsSystem) {
      host_.FileSize(files_.TotalSize({&system, &odac}));
      totalSize_ = files_.TotalSize({&system, &odac, &archive});
    } else {
      host_.FileSize(files_.TotalSize({&archive}));
      totalSize_ = files_.TotalSize({&archive});
    }
    host_.TotalSize(totalSize_);

    // Each archive whole, or only its entries that differ from the files installed.
    std::optional<ArchiveFetched> systemFiles;
    if (program_.installsSystem) {
      WriteSystemInstalled(u"N");
      host_.Step(install::kStepSystemDownload);
      systemFiles = FetchArchive(system);
      if (!systemFiles) return FetchFailed();
    }
    host_.FileSize(files_.TotalSize({&archive}));
    host_.Step(install::kStepProgramDownload);
    const std::optional<ArchiveFetched> programFiles = FetchArchive(archive);
    if (!programFiles) return FetchFailed();

    // Every file of both archives is staged beside its target first; nothing installed
    // changes until all are, and then all change at once (the switch). A failure or a stop
    // before the switch removes the staged files with `staged`.
    UnpackedFiles brought;
    stage::StagedRelease staged(fs::LinkTrust::OfThisProcess().elevated);
    if (systemFiles) {
      if (StopNow()) return AttemptEnd::Retry;
      host_.Step(install::kStepSystemInstall);
      if (!Unpack(system, *systemFiles, brought, staged)) return AttemptEnd::Retry;
    }
    if (StopNow()) return AttemptEnd::Retry;
    host_.Step(install::kStepProgramInstall);
    if (!Unpack(archive, *programFiles, brought, staged)) return AttemptEnd::Retry;
    if (StopNow()) return AttemptEnd::Retry;
    if (!SwitchIn(staged)) return AttemptEnd::Retry;
    if (systemFiles) InstallFonts(brought);
    WriteSystemInstalled(u"Y");
    RemoveArchives();

    WriteFtpKeys();
    login::SetProcessPath(plan_.modulesDir);
    RegisterOcxFiles(plan_.modulesDir, brought, plan_.modulesDir);
    if (program_.registersProgramFolder)
      RegisterOcxFiles(plan_.programDir, brought, plan_.modulesDir);

    const std::u16string updater = plan_.programDir + program_.updater;
    const std::u16string name(program_.shortcutName);
    CreateDesktopShortcut(host_.Owner(), plan_.linkFolder, name, updater, plan_.programDir, name,
                          u"", install::RunArguments(program_.mainExe));
    StartUpdater(updater);
    if (release_) install::RecordInstalledRelease(plan_.program, release_);
    RecordInstallation(plan_, program_, brought, release_);
    if (plan_.repair)
      LogStep(RepairLogLine(plan_.program, repaired_, files_.ArchiveBytesFetched()));
    LogStep(u"installation of " + name + u" complete");
    return AttemptEnd::Done;
  }

  // The release as a whole, before anything of it is taken: its check read, verified and
  // judged (JudgeRelease) here, or, when the server's reply or the link failed here, by the
  // first download, which takes nothing before the check is read and judged.
  bool ReleaseAllowed() {
    try {
      files_.Check();
    } catch (const ReleaseRefused& e) {
      return Refuse(e.Message());
    } catch (const net::FtpReplyError&) {
      return true;  // the server's own errors (no install folder, ...) the downloads report
    } catch (const net::SocketError&) {
      return true;
    } catch (const Error& e) {
      return Refuse(e.Message());
    }
    return true;
  }

  // How far the release is vouched for (said aloud when it is not signed; refused with
  // /REQUIRESIGNED), and its number against the one this PC installed (an older one, or one
  // without a number over a numbered installation, refused unless a switch or the operator
  // allows it). Throws ReleaseRefused.
  void JudgeRelease(const release::ReleaseCheck& check, const std::u16string& folder) {
    if (const std::u16string note = check.UnsignedNote(folder); !note.empty()) {
      LogStep(note);
      if (!unsignedShown_) host_.Status(note);
      unsignedShown_ = true;
      if (plan_.requireSigned) {
        try {
          check.RequireSigned(folder);
        } catch (const Error& e) {
          throw ReleaseRefused(e.Message());
        }
      }
    }
    const install::DowngradeVerdict verdict =
        install::DowngradeDecision(check.SignedRelease(), install::ReadInstalledRelease(plan_.program));
    std::u16string allowedBy;
    if (verdict.Older()) {
      if (plan_.allowDowngrade)
        allowedBy = u"/ALLOWDOWNGRADE";
      else if (host_.AskToAllow(verdict.refusal + u"\r" + install::kMsgAllowOlderRelease))
        allowedBy = u"the operator";
    }
    LogStep(install::DowngradeLogLine(verdict, allowedBy));
    if (verdict.Older() && allowedBy.empty()) throw ReleaseRefused(verdict.refusal);
    release_ = check.SignedRelease();
  }

  bool Refuse(const std::u16string& why) {
    refused_ = true;
    Notify(NoticeKind::Info, why);
    return false;
  }

  // The archive for an unpack into its folder, fetched into the work folder; the bars count
  // the bytes an update fetches once it knows them instead of the whole archive's.
  std::optional<ArchiveFetched> FetchArchive(ReleaseFile& archive) {
    const double whole = files_.TotalSize({&archive}) + 1;
    return files_.FetchArchive(archive, [&](int64_t bytesToFetch) {
      host_.FileSize(static_cast<double>(bytesToFetch) - 1);
      totalSize_ += static_cast<double>(bytesToFetch) - whole;
      host_.TotalSize(totalSize_);
    });
  }

  // An archive as fetched: the whole one, or the local archive of the changed entries, which
  // unpacks the same way; the files that were already the archive's count as brought by this
  // run too (their controls are registered as after a whole download).
  // The archive is held from its check to the end of the unpack, so that nobody swaps it in
  // between: a whole archive is checked again through the held handle against the release
  // check; the local archive of the changes was made of checked ranges by this run.
  bool Unpack(ReleaseFile& archive, const ArchiveFetched& fetched, UnpackedFiles& brought,
              stage::StagedRelease& staged) {
    fs::HeldFile held(fetched.path);
    if (!fetched.changedOnly) {
      release::Sha256 sha;
      std::vector<char> buffer(256 * 1024);
      while (const size_t n = held.Read(buffer.data(), buffer.size())) sha.Update(buffer.data(), n);
      files_.Listed(archive).CheckDigest(sha.Finish());
    }
    brought.Add(fetched.identicalFiles);
    return Unpack(fetched.path, archive.unpackInto, brought, staged);
  }

  // Unpacks with the surroundings' extractor while it has one, stopped between entries by a
  // stop request: each file is staged beside its target (`staged`); adds the files it wrote
  // to `brought`. An entry that could not be written
  // (a file still open in the installed program, a full disk) is named with its reason before
  // the retry question, so that the operator knows what to put right first; a long list is
  // cut. A stop is reported as a stopped download is.
  bool Unpack(const std::u16string& archivePath, const std::u16string& folder,
              UnpackedFiles& brought, stage::StagedRelease& staged) {
    UnpackWatch watch;
    watch.stopRequested = [this] { return host_.StopRequested(); };
    watch.digest = Sha256Digests();
    watch.stage = true;
    std::unique_ptr<zip::TZipExtractor> extractor = host_.TakeExtractor();
    const bool unpacked = UnpackArchive(archivePath, folder, u"", extractor, watch);
    staged.AllowRestartOnlyIf(watch.restartAllowed);
    for (zip::TZXStagedFile& file : watch.staged) {
      staged.Add({std::move(file.staged), std::move(file.dest), file.size,
                  file.content ? std::optional(file.content->digest) : std::nullopt});
    }
    brought.Add(watch.unpacked, watch.contents);
    LogStep(u"archive " + archivePath + u" into " + folder + u": " +
            U16(std::to_string(watch.entries)) + u" entries, " + U16(std::to_string(watch.bytes)) +
            u" bytes" +
            (unpacked        ? u""
             : watch.stopped ? u", stopped"
                             : u", not complete"));
    if (!watch.skipped.empty()) LogStep(u"entries not unpacked: " + watch.skipped);
    if (watch.stopped || host_.StopRequested()) {
      stopped_ = true;
      host_.Stopped();
      Notify(NoticeKind::Plain, install::kMsgStopped);
      return false;
    }
    if (unpacked) return true;
    filesInUse_ = AnyInUse(watch.outcomes);
    if (!watch.skipped.empty()) {
      Notify(NoticeKind::Plain, install::ShortEntryList(watch.skipped));
    } else {
      reason_ = u"archive " + archivePath + u" not unpacked";
    }
    return false;
  }

  // The staged files take their places at once, after the journal of the swaps is written
  // (a run that ends in between is completed by the next one). A file that a program holds
  // so that it cannot be replaced, now or (elevated) at the restart, ends the attempt before
  // anything changes, named with its holder, as an entry not unpacked is.
  bool SwitchIn(stage::StagedRelease& staged) {
    repaired_ = plan_.repair ? FilesRepaired(staged) : 0;  // told before the files change
    if (staged.Files().empty()) return true;
    if (const std::vector<fs::Replacement> blocked = staged.Blocked(); !blocked.empty()) {
      std::u16string list;
      for (const fs::Replacement& file : blocked)
        list += EntryName(file.status.path) + u": " + file.Reason() + u"\r";
      return SwitchFailed(list, true);
    }
    const std::u16string journal = plan_.workDir + stage::kJournalName;
    LogStep(u"switching " + U16(std::to_string(staged.Files().size())) + u" staged files (" +
            U16(std::to_string(staged.Bytes())) + u" bytes) into place; journal " + journal);
    const stage::SwitchResult result = staged.Switch(journal, SwitchTestHook());
    if (!result.journalError.empty()) {
      Notify(NoticeKind::Fault, result.journalError);
      return false;
    }
    for (const std::u16string& folder : {plan_.modulesDir, plan_.programDir}) {
      const bool waits = std::any_of(result.swaps.begin(), result.swaps.end(), [&](const stage::Swap& swap) {
        return swap.placed.RestartNeeded() && SameFolder(swap.file.target.substr(0, folder.size()), folder);
      });
      if (!waits) continue;
      restartNeeded_ = true;
      LogStep(u"files in use in " + folder + u" are replaced at the next restart");
    }
    if (const auto failed = result.Failed(); !failed.empty()) {
      std::u16string list;
      bool inUse = false;
      for (const stage::Swap* swap : failed) {
        list += EntryName(swap->file.target) + u": " + swap->placed.Reason() + u"\r";
        inUse = inUse || fs::InUse(swap->file.target);
      }
      return SwitchFailed(list, inUse);
    }
    LogStep(u"switched " + U16(std::to_string(result.swaps.size())) + u" files into place");
    return true;
  }

  // A staged file's target as the unpack named its entry: below the folder it went into.
  std::u16string EntryName(const std::u16string& target) const {
    for (const std::u16string& folder : {plan_.modulesDir, plan_.programDir}) {
      if (target.size() > folder.size() && SameFolder(target.substr(0, folder.size()), folder))
        return target.substr(folder.size());
    }
    return target;
  }

  bool SwitchFailed(const std::u16string& list, bool inUse) {
    LogStep(u"entries not unpacked: " + list);
    filesInUse_ = inUse;
    Notify(NoticeKind::Plain, install::ShortEntryList(list));
    return false;
  }

  // Only faces whose bytes are what this run brought into the modules folder (which users may
  // write to) go into a font table.
  void InstallFonts(const UnpackedFiles& brought) {
    const install::FontsResult fonts = install::InstallFonts(
        plan_.modulesDir, [&brought](const std::u16string& path, const std::string& bytes) {
          const std::optional<zip::TZXContent> content = brought.ContentOf(path);
          if (!content || content->size != bytes.size()) return false;
          release::Sha256 sha;
          sha.Update(bytes.data(), bytes.size());
          return sha.Finish() == content->digest;
        });
    for (const std::u16string& face : fonts.refused)
      LogStep(u"font not installed: " + face + u" is not the file this run brought there");
    std::u16string installed;
    for (const auto& font : fonts.installed) installed += (installed.empty() ? u"" : u", ") + font;
    LogStep(
        u"fonts: " + (installed.empty() ? u"none installed" : installed) +
        (fonts.needsAdministrator ? u" (the machine's font table needs an administrator)" : u""));
    if (fonts.needsAdministrator)
      host_.Notice(NoticeKind::Info, install::kMsgFontsNeedAdministrator);
  }

  // The archives leave the work folder; a folder that is not the run's own (the installer's
  // share, a source folder) is never touched.
  void RemoveArchives() {
    for (const ReleaseFile* archive :
         {&releaseFiles_.system, &releaseFiles_.odac, &releaseFiles_.archive}) {
      for (const std::u16string& path :
           {archive->localPath, archive->localPath + update::kChangedArchiveSuffix}) {
        try {
          localfile::RemoveFile(path);
        } catch (const Error& e) {
          LogStep(u"archive not removed: " + e.Message());
        }
      }
    }
  }

  // The customer's server as the plan names it: the one the run reached, or, for a run that
  // took every file from a source folder, the one it would have reached, so that the updater
  // works the same.
  void WriteFtpKeys() {
    const std::u16string ini = plan_.programDir + cs_IniFile;
    const std::u16string section = login::kConfigSection;
    const FileServer& server = plan_.server;
    const std::u16string port = U16(std::to_string(server.port));
    util::WriteIniString(ini, section, u"FTP_HOST", server.host);
    util::WriteIniString(ini, section, u"FTP_PORT", port);
    util::WriteIniString(ini, section, u"FTP_USER",
                         util::ScrambleText(server.username, gw_ScrambleKey));
    util::WriteIniString(ini, section, u"FTP_PASS",
                         util::ScrambleText(server.password, gw_ScrambleKey));
    LogStep(u"configuration file " + ini + u": FTP_HOST " + server.host + u", FTP_PORT " + port);
  }

  // The updater last, when its configuration, its controls and its link are in place; as the
  // run unpacked it, by its full path: never one found elsewhere. It inherits the program
  // folder as its Path, as the selection set it.
  void StartUpdater(const std::u16string& updater) {
    login::SetProcessPath(plan_.programDir);
    const std::u16string params(program_.updaterParams);
    ShellExecuteRequest request;
    request.owner = host_.Owner();
    request.verb = u"open";
    request.file = updater;
    request.parameters = params;
    request.directory = plan_.programDir;
    request.show = SW_SHOW;
    const UpdaterStart start = StartWithUserRights(request);
    LogStep((start.started ? u"updater started: " : u"updater not started: ") + updater +
            (params.empty() ? u"" : u" " + params) + (start.how.empty() ? u"" : u" (" + start.how + u")"));
  }

  const RunPlan& plan_;
  RunHost& host_;
  const install::InstallProgram& program_;
  ProgramFiles releaseFiles_;  // the records the run's steps hand on
  RunFiles files_;
  bool stopped_ = false;
  bool refused_ = false;
  bool restartNeeded_ = false;
  bool filesInUse_ = false;  // the last attempt failed on files programs still use
  bool unsignedShown_ = false;
  size_t repaired_ = 0;  // a repair's files that were missing or differed
  std::optional<uint32_t> release_;  // the signed release number being installed
  double totalSize_ = 0;             // the total bar's maximum
  std::u16string reason_;
};

}  // namespace

RunOutcome RunInstall(const RunPlan& plan, RunHost& host) {
  if (!install::InstallProgramOf(plan.program)) return {RunResult::Failed, u"no such program"};
  LogStep(u"places: the program under " + plan.installRoot + u", the work folder " + plan.workDir);
  return Installation(plan, host).Run();
}

}  // namespace zorn::run
