// A layout (/LAYOUT): the program's library and archives downloaded into a folder, each
// checked against the server's size and its signed digest list (copied beside them when the
// server has one), and a record of their sizes left beside, so that other PCs install from
// the folder (/SOURCE) without the customer's WAN link. Nothing is installed.
#include "base/Error.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "install/InstallPrograms.h"
#include "run/InstallRun.h"
#include "run/Places.h"
#include "run/ReleaseFile.h"
#include "run/RunFiles.h"
#include "util/LocalFile.h"

namespace zorn::run {

namespace install = zorn::install;
using deploy::LogStep;

RunOutcome RunLayout(const RunPlan& plan, const std::u16string& folderText, RunHost& host) {
  const install::InstallProgram* program = install::InstallProgramOf(plan.program);
  if (!program) return {RunResult::Failed, u"no such program"};
  const std::u16string folder = WithSeparator(folderText);
  auto fail = [&](const std::u16string& text) {
    host.Notice(NoticeKind::Info, text);
    return RunOutcome{RunResult::Failed, text};
  };

  host.Phase(RunPhase::Working);
  host.AttemptBegins();
  LogStep(u"layout of " + std::u16string(program->shortcutName) + u" into " + folder);
  // The release's check as the installs from the folder will read it: an unsigned one said
  // aloud, and refused with /REQUIRESIGNED.
  ProgramFiles programFiles = ProgramFiles::ForLayout(*program, folder);
  RunFiles files(
      plan, host,
      [&plan](const release::ReleaseCheck& check, const std::u16string& checkFolder) {
        if (const std::u16string note = check.UnsignedNote(checkFolder); !note.empty()) {
          LogStep(note);
          if (plan.requireSigned) check.RequireSigned(checkFolder);
        }
      },
      programFiles.All());
  if (!files.Connect()) return {RunResult::Failed, u"the file server was not reached"};
  try {
    fs::MakeFolders(folder);
  } catch (const Error& e) {
    return fail(e.Message());
  }

  try {
    files.Check();
  } catch (const Error& e) {
    return fail(e.Message());
  }

  const std::vector<ReleaseFile*> fetched = programFiles.Fetched();
  host.Phase(RunPhase::Transferring);
  for (ReleaseFile* file : fetched) {
    host.Step(file->name);
    if (!files.Fetch(*file))
      return {files.StoppedLast() ? RunResult::Stopped : RunResult::Failed,
              file->name + u" not downloaded"};
    // The same check a source folder's copy must pass later: the server's size.
    const auto expected = files.ServerSize(*file);
    if (!expected || fs::FileSize(file->localPath) != expected)
      return fail(u"배치 폴더의 파일이 서버의 파일과 다릅니다: " + file->localPath);
  }
  // The server's digest list and signature, as the downloads were checked against them, go
  // with the files.
  try {
    files.WriteReleaseList(folder);
  } catch (const Error& e) {
    return fail(e.Message());
  }
  if (!WriteLayoutRecord(folder, fetched))
    return fail(u"배치 폴더에 기록을 쓸 수 없습니다: " + folder + kLayoutRecord);
  LogStep(u"layout complete: " + folder);
  return {RunResult::Installed, u"layout complete in " + folder};
}

}  // namespace zorn::run
