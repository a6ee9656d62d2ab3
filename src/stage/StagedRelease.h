// An update that lands whole or not at all. A run writes every file it changes beside its
// target under the installer's own name (fs::OwnName): written, checked and flushed, with
// nothing installed touched. Once every file of the run is staged, the switch writes the
// journal of the swaps it is about to make into the work folder (flushed) and makes them, each
// in one step (fs::ReplaceInOneStep: a file in use is set aside, or replaced at the restart).
// A failure before the switch removes the staged files and leaves the installation as it was.
// A run that ends during the switch (a power cut, a deployment tool's time-out) leaves the
// journal, and the next run completes it (SwitchJournal.h): the staged files are whole and
// checked, so the switch rolls forward. Portable: the file-system port does the work.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/FsPort.h"
#include "release/ReleaseFormats.h"

namespace zorn::stage {

// One file written beside its target, waiting to take its place.
struct StagedFile {
  std::u16string staged;  // full path of the written file: an own name in the target's folder
  std::u16string target;  // full path of the file it replaces (or makes)
  uint64_t size = 0;
  std::optional<release::Digest> digest;  // SHA-256 of its bytes, when the run digested them
};

// One swap of the switch: the file, and where it went or why it could not.
struct Swap {
  StagedFile file;
  fs::Replacement placed;
};

struct SwitchResult {
  std::u16string journalError;  // the journal could not be written: nothing was swapped
  std::vector<Swap> swaps;      // every staged file, in order, once the journal was written
  bool Complete() const;        // the journal written and every swap made
  bool RestartNeeded() const;   // a file in use waits for the restart (aside or to come)
  std::vector<const Swap*> Failed() const;
};

// Called after each swap with the number made so far: a test ends the process there, as a
// power cut would.
using AfterSwap = std::function<void(size_t made)>;

class StagedRelease {
 public:
  // restartAllowed: a file in use may be replaced at the restart (elevated runs).
  explicit StagedRelease(bool restartAllowed) : restartAllowed_(restartAllowed) {}
  StagedRelease(const StagedRelease&) = delete;
  StagedRelease& operator=(const StagedRelease&) = delete;
  // Removes the staged files that were not switched.
  ~StagedRelease() { Discard(); }

  // A later file for the same target replaces the earlier one (whose staged file goes).
  // Staged files are kept from tidying (fs::KeepFromTidying) until switched or removed.
  void Add(StagedFile file);
  // Narrows the replacement at the restart to what the writer of the staged files may do.
  void AllowRestartOnlyIf(bool allowed) { restartAllowed_ = restartAllowed_ && allowed; }
  const std::vector<StagedFile>& Files() const { return files_; }
  uint64_t Bytes() const;

  // The targets that cannot take their new file now, nor at the restart: held by a program
  // that does not share their deletion, in a run that may not replace at the restart. Each
  // failed, with the system's reason and the holders where known. Asked before the switch, so
  // that such a run changes nothing.
  std::vector<fs::Replacement> Blocked() const;

  // Writes the journal (journalPath: its place in the work folder) and makes the swaps in
  // order; the journal is removed once every swap is made. A swap that fails leaves its
  // staged file and the journal for the next run to complete.
  SwitchResult Switch(const std::u16string& journalPath, const AfterSwap& afterSwap = {});

  // Removes every staged file not switched.
  void Discard();

 private:
  bool restartAllowed_;
  std::vector<StagedFile> files_;
  std::unordered_map<std::u16string, size_t> byTarget_;  // folded target name: index
};

}  // namespace zorn::stage
