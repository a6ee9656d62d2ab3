// Extract: preconditions, selection by patterns and switches, the loop over the
// selected entries, the room they need, test runs.
#include "zip/ZXUnzipOpr.h"

#include <algorithm>

#include "zip/ZXArgSplitter.h"
#include "zip/ZXPort.h"
#include "zip/ZXWild.h"

namespace zorn::zip {
namespace {

// Goes into the error codes together with the line number, so a code tells where it was raised.
constexpr int ZX_UNIT = 12;

}  // namespace

// A new object for each run: the claimed spans, the waiting files and a "no to all" answer do not
// carry over to the next one.
int TZXOpUnzipFiles::Execute(TZXCommand& body) {
  TZXUnzipOpr opr(body);
  return opr.UnzipFiles();
}

// A packed DOS date and time has the year in its top bits and the seconds in its lowest, so
// comparing the numbers compares the times. A date of 0 switches the filter off; an entry with
// exactly the given time counts as after it.
bool TZXUnzOpts::Accept(const TZXEntryReader& entry) const {
  if (FDOSDate == 0) return true;
  return FBefore ? entry.ModifDateTime() < FDOSDate : entry.ModifDateTime() >= FDOSDate;
}

// Arguments of another type are ignored and leave this object unchanged.
void TZXUnzOpts::Assign(const TZXSelectArgs& other) {
  if (const auto* o = dynamic_cast<const TZXUnzOpts*>(&other)) *this = *o;
}

std::unique_ptr<TZXUnzOpts> TZXUnzOpts::Cloned() const {
  auto copy = std::make_unique<TZXUnzOpts>();
  copy->Assign(*this);
  copy->Cnts = 0;
  return copy;
}

TZXUnzipOpr::TZXUnzipOpr(TZXCommand& body)
    // zlib copies what each inflate call produces into its window: a 256 KiB output buffer
    // makes that copy an eighth of the output instead of all of it (about 7% of the time).
    : TZXBase(body), FCmd(body), FExtractor(-32768, -262144), FGuage(body) {
  FFolders.FreezeFolders();
  FReplacer.SetRestartAllowed(FBody.FLinkTrust.elevated);
  if (FBody.FStaging) FReplacer.SetStaging(&FBody.FStaged);
}

// Loads the directory if needed, selects entries and extracts them. Failures are shown here and
// returned; the number of files done is left in FSuccessCnt, while success returns 0.
int TZXUnzipOpr::UnzipFiles() {
  FBody.Trace(u"StartUp Extract");
  FBody.FRestartNeeded = false;
  if (FCmd.FZipFileName.empty()) FBody.RaiseError(ZX_ERR(ZS_NoZipSpecified));
  FBody.FShowProgress = ZspFull;
  // A directory that is already loaded is used as it is.
  if (!FCmd.HasCurrent() || FCmd.Current().FEntries.empty()) {
    const int r = FCmd.LoadZip(FCmd.FZipFileName, false);
    if (r < 0) {
      FBody.Inform(u"Failed to load zip");
      FBody.ShowError(r);
      return r;
    }
    if (FCmd.Current().FEntries.empty()) {
      FBody.Inform(u"no files to extract");
      const int id = FBody.FErrors.Code();
      // Nothing to show for an empty archive; a recorded error is shown (and kept) again.
      if (id == 0) return 0;
      const int code = ExtCode(id, ZX_UNIT, __LINE__);
      FBody.ShowError(code);
      return code;
    }
  }
  TZXZipReader& dir = FCmd.Current();
  if (FBody.FIncludeSpecs.empty()) FBody.FIncludeSpecs.push_back(u"*.*");
  const int selected = SelectEntries(dir);
  // Emptied before the result is looked at, so that a failed or empty selection does not leave its
  // patterns to the next operation.
  FBody.FIncludeSpecs.clear();
  if (selected < 0) {
    FBody.ShowError(selected);
    return selected;
  }
  if (selected == 0) {
    FBody.Inform(u"nothing selected");
    const int code = ZX_ERR(ZS_NothingToDo);
    FBody.ShowError(code);
    return code;
  }
  FBody.InformFmt(u"Expects to Extract %d files", {int64_t{selected}});
  const int r = ExtractSelected(dir, selected);
  if (r >= 0) {
    FBody.InformFmt(u"Files acted on = %d", {int64_t{FBody.FSuccessCnt}});
    return 0;
  }
  FBody.ShowError(r);
  return r;
}

// The settings each selection starts from, taken from the component's options; switches in the
// patterns change copies of them.
std::unique_ptr<TZXUnzOpts> TZXUnzipOpr::SetUnzipOptions() {
  auto o = std::make_unique<TZXUnzOpts>();
  const TZXExtrOpts opts = FBody.FExtrOptions;
  o->FExcludes = JoinAlternatives(FBody.FExcludeSpecs);
  o->FFolder = FBody.FExtrBaseDir;
  o->FJunkDir = !opts.Has(ExtrDirNames);
  o->FNFlag = !FBody.Events().HasSetExtName();
  // Without the overwrite option CheckOverwrite leaves the decision on existing files to the
  // event.
  o->FOvrOpt = opts.Has(ExtrOverWrite) ? ZmoAlways : ZmoConfirm;
  o->FTFlag = opts.Has(ExtrNTFS);
  return o;
}

// Works through the patterns in order. The directory owns the settings objects, and the selected
// entries point to them, so one object may serve many entries.
int TZXUnzipOpr::SelectEntries(TZXZipReader& dir) {
  dir.ClearArgsList();
  dir.ClearSelection();
  TZXUnzOpts* current = static_cast<TZXUnzOpts*>(dir.AddSelectArgs(SetUnzipOptions()));
  // Copied, because current may move on to other settings while "|" in an exclude switch still
  // means these first ones.
  const std::u16string defaultExcludes = current->FExcludes;
  TZXArgSplitter splitter(u"><DEFJNOSTX");
  const auto& items = FBody.FIncludeSpecs;
  const bool extra = items.size() > 10;
  if (extra) FGuage.NewXtraItem(ZxProcessing, static_cast<int64_t>(items.size()));
  int total = 0;
  int last = 0;
  for (const auto& item : items) {
    FBody.WorkerCheckCancel();
    if (extra) FGuage.AdvanceXtra(1);
    if (!splitter.Split(item)) FBody.RaiseError(ZX_PREP(FBody, ZS_InvalidParameter, item));
    const std::u16string pattern = splitter.Main().empty() ? splitter.Second() : splitter.Main();
    int n = 0;
    if (splitter.HasSwitches()) {
      TZXUnzOpts* opts = current;
      const bool changed = ApplySwitches(splitter, dir, opts, defaultExcludes);
      if (pattern.empty()) {
        if (changed) current = opts;  // these settings hold for the items after it
      } else if (changed) {
        // Switches beside a pattern hold for that pattern alone; current stays as it was. If
        // nothing matched, no entry refers to the new settings and they are freed at once.
        n = SelectBySpec(dir, pattern, *opts);
        if (n == 0) dir.FreeSelectArgs(opts);
      } else {
        n = SelectBySpec(dir, pattern, *current);
      }
    } else if (!pattern.empty()) {
      n = SelectBySpec(dir, pattern, *current);
    }
    last = n;
    if (n < 0) break;
    total += n;
  }
  // Results of 3 and then a failure give 3: what was selected is still extracted. A failure is
  // returned when nothing had been selected before it.
  return total >= 1 ? total : last;
}

// Changes are made to a copy, created at the first setting that really differs. The old object
// must stay as it is, because entries selected earlier point to it. Returns false, with opts
// unchanged, when the switches ask for what already holds.
bool TZXUnzipOpr::ApplySwitches(const TZXArgSplitter& sp, TZXZipReader& dir, TZXUnzOpts*& opts,
                                const std::u16string& defaultExcludes) {
  const TZXUnzOpts& old = *opts;
  TZXUnzOpts* copy = nullptr;
  auto edit = [&]() -> TZXUnzOpts& {
    if (!copy) copy = static_cast<TZXUnzOpts*>(dir.AddSelectArgs(old.Cloned()));
    return *copy;
  };
  // "+" switches the setting on and any other value off; a switch that is not given leaves it
  // alone.
  auto flag = [&](char16_t key, bool TZXUnzOpts::*field) {
    if (!sp.Has(key)) return;
    const bool v = sp.Value(key) == u"+";
    if (v != old.*field) edit().*field = v;
  };
  auto text = [&](std::u16string TZXUnzOpts::*field, std::u16string v) {
    if (v != old.*field) edit().*field = std::move(v);
  };
  if (sp.Has(u'<')) text(&TZXUnzOpts::FPassword, sp.Value(u'<'));
  if (sp.Has(u'E')) {
    const std::u16string& v = sp.Value(u'E');
    std::u16string excludes = v;
    if (!v.empty() && v[0] == u'|') {
      // With "*.bak" as the default, "|" gives "*.bak", "|*.tmp" gives "*.bak|*.tmp" and "*.tmp"
      // replaces the default. Without a default the leading "|" is dropped, so that no empty
      // alternative arises.
      excludes = v == u"|" ? defaultExcludes
                           : (defaultExcludes.empty() ? v.substr(1) : defaultExcludes + v);
    }
    text(&TZXUnzOpts::FExcludes, excludes);
  }
  if (sp.Has(u'F')) text(&TZXUnzOpts::FFolder, sp.Value(u'F'));
  if (sp.Has(u'X')) text(&TZXUnzOpts::FXArg, sp.Value(u'X'));
  if (sp.Has(u'O')) {
    const std::u16string& v = sp.Value(u'O');
    const char16_t c = v.empty() ? u' ' : (v[0] >= u'a' && v[0] <= u'z' ? v[0] - 32 : v[0]);
    // An unknown letter or an empty value means asking.
    const TZXMergeOpts o = c == u'A'   ? ZmoAlways
                           : c == u'N' ? ZmoNever
                           : c == u'O' ? ZmoOlder
                           : c == u'Y' ? ZmoNewer
                                       : ZmoConfirm;
    if (o != old.FOvrOpt) edit().FOvrOpt = o;
  }
  flag(u'N', &TZXUnzOpts::FNFlag);
  flag(u'T', &TZXUnzOpts::FTFlag);
  flag(u'J', &TZXUnzOpts::FJunkDir);
  if (sp.Has(u'D')) {
    const std::u16string& v = sp.Value(u'D');
    const bool before = !v.empty() && v[0] == u'<';
    uint32_t date = 0;
    // Starts at 1 because the first character gives the direction: "<1500000000" selects entries
    // before that packed DOS time, ">1500000000" those from it on. Reading ends at the first
    // character that is not a digit; without digits the date is 0 and the filter is off.
    for (size_t k = 1; k < v.size() && v[k] >= u'0' && v[k] <= u'9'; ++k) {
      date = date * 10 + static_cast<uint32_t>(v[k] - u'0');
    }
    if (before != old.FBefore || date != old.FDOSDate) {
      edit().FBefore = before;
      edit().FDOSDate = date;
    }
  }
  if (copy) opts = copy;
  return copy != nullptr;
}

// Ties the matching entries to opts. A pattern without a match is reported as a skip but is no
// failure, so the other patterns still count.
int TZXUnzipOpr::SelectBySpec(TZXZipReader& dir, const std::u16string& pattern, TZXUnzOpts& opts) {
  const int n = dir.SelectRec(pattern, opts.FExcludes, ZzsSet, &opts);
  if (n == 0) ReportSkip(pattern, StNotFound, ZX_ERR(ZS_NothingToDo));
  return n;
}

// A first pass adds up the totals for the progress display, then the free space is checked before
// anything is written. Files are written aside and take their places in groups, so whichever way
// the loop ends, the last group must be committed here.
int TZXUnzipOpr::ExtractSelected(TZXZipReader& dir, int expected) {
  int count = 0;
  int64_t size = 0;
  for (auto* e = dir.FirstSelected(); e; e = dir.NextSelected(e)) {
    ++count;
    // Compressed sizes, as EngineProgress advances by the bytes read from the archive.
    size += static_cast<int64_t>(e->CompressedSize());
  }
  FGuage.SetCount(count);
  FGuage.SetSize(size);
  const bool testing = FBody.FExtrOptions.Has(ExtrTest);
  if (!testing) {
    if (const int r = CheckFreeSpace(dir); r != 0) return r;
  }
  if (!dir.IsOpen()) {
    const int r = dir.File_Reopen(ZX_ReadMode);
    if (r < 0) return r;
  }
  FBody.FSuccessCnt = 0;
  int result = 0;
  try {
    result = ExtractEach(dir, expected, testing);
  } catch (...) {
    // An abort: what was written whole before it still takes its place.
    CommitWritten(true);
    // Must run on this path too, as the rethrow skips the same call below.
    FReplacer.FlushNames();
    throw;
  }
  // What was written and checked takes its place, also when a failure ends the operation.
  if (const int r = CommitWritten(true); r != 0 && result == 0) result = r;
  FReplacer.FlushNames();
  FCommitStop = 0;
  // Joined with the old value, so that a restart already found necessary is not forgotten.
  FBody.FRestartNeeded = FBody.FRestartNeeded || FReplacer.RestartNeeded();
  dir.File_Close();
  FGuage.EndBatch();
  return result;
}

// Returns 0, the code of a failure that ends the operation, or the cancel code after a stop. A
// failure that SkipReason lets pass does not show in the result.
int TZXUnzipOpr::ExtractEach(TZXZipReader& dir, int expected, bool testing) {
  bool stopped = false;
  int result = 0;
  for (auto* e = dir.FirstSelected(); e; e = dir.NextSelected(e)) {
    FBody.WorkerCheckCancel();
    // After a stop the loop goes on without extracting, so that each remaining entry is still
    // reported as skipped.
    if (stopped || FBody.FProgress.Stop()) {
      if (!stopped) {
        FBody.TraceFmt(u"User stopped Unzip, %d remain", {int64_t{expected - FBody.FSuccessCnt}});
        stopped = true;
      }
      result = ZX_ERR(ZS_EntryCancelled);
      FZRec = e;
      FDestPath.clear();
      FDestBelow.clear();
      ReportInOrder(Failed(CurrentOutcome(TZXEntryAction::Skipped), result));
      ReportSkip(e->FileName(), StUser, result);
      continue;
    }
    std::u16string dest;
    // These describe a single entry. Left over from the one before, they would give this entry the
    // wrong destination or outcome in its report.
    FDeferred = false;
    FIdentical = false;
    FIdenticalContent.reset();
    FDestPath.clear();
    FDestBelow.clear();
    int r;
    if (testing) {
      r = TestEntry(*e);
    } else if (auto* streamArg = dynamic_cast<TZXUnzStreamArg*>(e->FSelectArgs)) {
      r = DecodeEntryToStream(streamArg->FTheStream, *e);
      // The stream is the caller's and serves for one run; the pointer is dropped whether or not
      // decoding worked.
      streamArg->FTheStream = nullptr;
    } else {
      auto* opts = dynamic_cast<TZXUnzOpts*>(e->FSelectArgs);
      // A selected entry without settings of either kind cannot be extracted.
      r = opts ? ExtractEntryToFile(dest, *e, *opts) : ZX_ERR(ZS_LogicError);
    }
    if (r == 0 && FReplacer.Due()) CommitWritten(false);
    // Checked before the entry's own result: a stop set while files were taking their places ends
    // the operation, even if this entry went well.
    if (FCommitStop != 0) return FCommitStop;
    if (r != 0) {
      FBody.InformFmt(u"Extraction of %s failed [%d]", {e->FileName(), int64_t{r}});
      FZRec = e;
      ReportInOrder(Failed(CurrentOutcome(TZXEntryAction::Skipped), r));
      // SkipReason decides whether the operation survives this failure; if not, the entry's code
      // becomes the result.
      if (!SkipReason(e->FileName(), r)) return r;
      result = 0;
      continue;
    }
    if (FDeferred) continue;  // counted when it takes its place
    FZRec = e;
    TZXEntryOutcome outcome = CurrentOutcome(testing      ? TZXEntryAction::Tested
                                             : FIdentical ? TZXEntryAction::Identical
                                                          : TZXEntryAction::Written);
    if (FIdentical) outcome.content = FIdenticalContent;
    ReportInOrder(std::move(outcome), testing ? e->FileName() : dest);
  }
  return result;
}

// Before anything is written: the selected entries' data must fit on the volumes that will
// hold them, each file in whole allocation units. The files they replace count as free
// space, except those still in place while their new versions wait to take their place
// (at most two groups' worth). Destinations are found as the extraction will find
// them, except for renaming through the name-change event.
int TZXUnzipOpr::CheckFreeSpace(TZXZipReader& dir) {
  struct Need {
    std::u16string folder;  // the first folder written on the volume
    port::VolumeSpace space;
    uint64_t written = 0;
    uint64_t replaced = 0;
  };
  // Whole units of the volume, saturating: sizes come from the archive.
  auto units = [](uint64_t size, uint64_t unit) {
    // A file of 5000 bytes on 4096-byte units counts as 2 units, 8192 bytes. The division comes
    // first, as rounding up by adding to the size could overflow.
    const uint64_t whole = size / unit + (size % unit != 0);
    return whole > UINT64_MAX / unit ? UINT64_MAX : whole * unit;
  };
  auto add = [](uint64_t& sum, uint64_t v) { sum = v > UINT64_MAX - sum ? UINT64_MAX : sum + v; };
  std::map<std::u16string, Need> needs;                // by volume
  std::map<std::u16string, Need*> volumeOfFolder;      // null: the system cannot tell
  for (auto* e = dir.FirstSelected(); e; e = dir.NextSelected(e)) {
    auto* opts = dynamic_cast<TZXUnzOpts*>(e->FSelectArgs);
    // Entries that go to a stream and folders are not counted.
    if (!opts || e->IsDirOnly()) continue;
    std::u16string baseDir, dest, destName;
    // A destination that cannot be formed is no matter of space; the extraction will meet the same
    // error and report it for the entry.
    if (Destination(e->FileName(), false, *opts, false, baseDir, dest, destName) != 0) continue;
    const std::u16string folder(FolderPart(dest));
    // The system is asked once per folder. If it cannot tell, the null stays and the folder's
    // files are left out of the check.
    auto [at, added] = volumeOfFolder.try_emplace(folder, nullptr);
    if (added) {
      port::VolumeSpace space;
      if (port::VolumeOf(LongPathName(folder), space)) {
        // Copied first, because space is moved away in the same call that uses the id as key.
        const std::u16string id = space.id;
        // Folders on one volume share one sum. The pointer stays valid, as a std::map does not
        // move its elements when others are added.
        at->second = &needs.try_emplace(id, Need{folder, std::move(space)}).first->second;
      }
    }
    Need* need = at->second;
    if (!need) continue;
    // Guards the division in units against a volume that reports a cluster size of 0.
    const uint64_t unit = std::max<uint64_t>(need->space.clusterSize, 1);
    add(need->written, units(e->UncompressedSize(), unit));
    const int64_t old = fs::FileSize(LongPathName(dest)).value_or(0);
    if (old > 0) add(need->replaced, units(static_cast<uint64_t>(old), unit));
  }
  for (const auto& [volume, need] : needs) {
    // Staged files stand beside every file they replace until the switch; otherwise at
    // most two groups wait beside theirs.
    uint64_t total = need.written;
    const uint64_t freed = FBody.FStaging ? 0 : need.replaced;
    // If kWaitingBytes were 1 GB, writing 10 GB over 8 GB of old files would need 10 + 1 - 8 = 3
    // GB free. When staging, nothing counts as freed and the full 10 GB are needed.
    add(total, std::min(freed, kWaitingBytes));
    // Also keeps the unsigned subtraction below from wrapping.
    if (total <= freed) continue;
    const uint64_t wanted = total - freed;
    const uint64_t free = need.space.freeBytes;
    if (wanted <= free) continue;
    FBody.InformFmt(u"Not enough space in %s", {need.folder});
    // The first volume that is too small ends the check. The amounts are capped at INT64_MAX
    // because the message takes signed numbers.
    return FBody.PrepareErrDetails(
        ZS_NoDiskSpace, {},
        ZXFormat(u"%d bytes needed in '%s', %d bytes free",
                 {static_cast<int64_t>(std::min<uint64_t>(wanted, INT64_MAX)), need.folder,
                  static_cast<int64_t>(std::min<uint64_t>(free, INT64_MAX))}),
        ZX_UNIT, __LINE__);
  }
  return 0;
}

// Must run before the other steps for an entry: they take the archive from FZReader, the name for
// messages from FZName and the entry's time from FZRec.
void TZXUnzipOpr::SetCurrentEntry(TZXEntryReader& entry) {
  FZRec = &entry;
  FZReader = &static_cast<TZXZipReader&>(entry.MyFile());
  FZName = entry.FileName();
}

// Decodes the whole entry without a sink, so the data, the password and the CRC are checked while
// nothing is written. A folder has no data and passes without a message.
int TZXUnzipOpr::TestEntry(TZXEntryReader& entry) {
  FBody.TraceFmt(u"Testing: %s", {entry.FileName()});
  if (entry.IsDirOnly()) return 0;
  const int r = DecodeEntryToStream(nullptr, entry);
  if (r == 0) {
    FBody.ReportMessage(
        0, ZXFormat(u"Tested file %s of size %d",
                    {entry.FileName(), static_cast<int64_t>(entry.UncompressedSize())}));
  }
  return r;
}

}  // namespace zorn::zip
