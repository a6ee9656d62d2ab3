// The journal of an interrupted switch, completed and logged.
#include "run/InterruptedSwitch.h"

#include <string>

#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "run/Places.h"
#include "run/PlacesSystem.h"
#include "stage/SwitchJournal.h"
#include "sys/win.h"

namespace zorn::run {
namespace {

using deploy::LogStep;

// Finishes a file switch that an earlier run left half done, by looking for its journal in a work
// folder and handing it to the stage code. One entry point takes a given folder and reports
// whether a restart is needed; the other tries this installer's own work folder and then the
// common one, and leaves the results to the log. A separate hook lets test builds stop a switch
// part-way.
std::u16string Count(size_t n) { return U16(std::to_string(n)); }

bool CompleteIn(const std::u16string& workFolder, const PlaceFacts& facts) {
  const std::u16string journal = WithSeparator(workFolder) + stage::kJournalName;
  if (!fs::Exists(journal)) return false;
  const bool elevated = facts.elevated;
  // The journal decides which files are switched, so an elevated run must not take it from a
  // folder others can write to. If no check is available, the folder counts as open to others and
  // the journal is left alone.
  if (elevated && !(facts.adminsOnly && facts.adminsOnly(WithSeparator(workFolder)))) {
    LogStep(u"switch journal " + journal + u" not used: others may change its folder");
    return false;
  }
  const stage::Completion done = stage::CompleteJournal(journal, elevated);
  if (done.damaged) {
    LogStep(u"switch journal " + journal + u" was damaged and is removed; nothing switched");
    return false;
  }
  LogStep(u"interrupted update completed from " + journal + u": " + Count(done.switched) +
          u" files switched, " + Count(done.alreadyInPlace) + u" already in place" +
          (done.journalKept ? u"; the journal stays for the next run" : u""));
  for (const std::u16string& problem : done.problems) LogStep(u"  not switched: " + problem);
  if (done.restartNeeded) LogStep(u"files in use are replaced at the next restart");
  return done.restartNeeded;
}

}  // namespace

bool CompleteInterruptedSwitch(const std::u16string& workFolder) {
  return CompleteIn(workFolder, SystemPlaceFacts());
}

void CompleteInterruptedSwitches(const std::u16string& exeDir, const std::u16string& sourceDir) {
  const PlaceFacts facts = SystemPlaceFacts();
  const std::u16string own = ChooseWorkFolder(exeDir, sourceDir, facts);
  const std::u16string common = WithSeparator(facts.commonData) + kCommonWorkFolder;
  for (const std::u16string& folder : {own, common}) {
    // Both names can mean the same folder, which then needs only one pass.
    if (folder == common && SameFolder(own, common)) continue;
    CompleteIn(folder, facts);
  }
}

stage::AfterSwap SwitchTestHook() {
#ifdef ZORN_TEST_HOOKS
  wchar_t value[16] = {};
  if (::GetEnvironmentVariableW(L"ZORN_TEST_STOP_AFTER_SWAPS", value, 16) == 0) return {};
  const size_t limit = static_cast<size_t>(std::wcstoul(value, nullptr, 10));
  return [limit](size_t made) {
    // TerminateProcess runs no destructors or other cleanup, so the journal stays as it was at
    // that moment. With "2" the process ends once two swaps are made.
    if (made >= limit) ::TerminateProcess(::GetCurrentProcess(), 99);
  };
#else
  return {};
#endif
}

}  // namespace zorn::run
