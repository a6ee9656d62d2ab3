// The staged files of a run and their switch.
#include "stage/StagedRelease.h"

#include "stage/SwitchJournal.h"

namespace zorn::stage {

// Collects a run's staged files, one per folded target name, and puts them in place in one
// journaled pass. Add appends to files_ while byTarget_ holds each target's index there, so the
// two must change together. Switch writes the journal before the first swap, moves each file into
// the result and empties both containers, which leaves the destructor's Discard nothing to remove.
bool SwitchResult::Complete() const { return journalError.empty() && Failed().empty(); }

bool SwitchResult::RestartNeeded() const {
  for (const Swap& swap : swaps) {
    if (swap.placed.RestartNeeded()) return true;
  }
  return false;
}

// The pointers refer into swaps, so they hold only while this result lives and swaps is unchanged.
std::vector<const Swap*> SwitchResult::Failed() const {
  std::vector<const Swap*> failed;
  for (const Swap& swap : swaps) {
    if (!swap.placed) failed.push_back(&swap);
  }
  return failed;
}

void StagedRelease::Add(StagedFile file) {
  fs::KeepFromTidying(file.staged, true);
  // If a target already sits at index 2, added is false and the new file takes slot 2, keeping the
  // order.
  const auto [at, added] = byTarget_.try_emplace(fs::FoldedName(file.target), files_.size());
  if (added) {
    files_.push_back(std::move(file));
    return;
  }
  StagedFile& earlier = files_[at->second];
  fs::KeepFromTidying(earlier.staged, false);
  (void)fs::RemoveFile(earlier.staged);
  earlier = std::move(file);
}

uint64_t StagedRelease::Bytes() const {
  uint64_t bytes = 0;
  for (const StagedFile& file : files_) bytes += file.size;
  return bytes;
}

std::vector<fs::Replacement> StagedRelease::Blocked() const {
  std::vector<fs::Replacement> blocked;
  for (const StagedFile& file : files_) {
    fs::Replacement replaceable = fs::ReplaceableNow(file.target, restartAllowed_);
    if (!replaceable) blocked.push_back(std::move(replaceable));
  }
  return blocked;
}

SwitchResult StagedRelease::Switch(const std::u16string& journalPath,
                                   const AfterSwap& afterSwap) {
  SwitchResult result;
  if (files_.empty()) return result;
  if (auto error = WriteJournal(journalPath, files_)) {
    result.journalError = std::move(*error);
    return result;
  }
  for (StagedFile& file : files_) {
    fs::Replacement placed = fs::ReplaceInOneStep(file.staged, file.target, restartAllowed_);
    fs::KeepFromTidying(file.staged, false);
    result.swaps.push_back({std::move(file), std::move(placed)});
    if (afterSwap) afterSwap(result.swaps.size());
  }
  // Whatever failed waits in the journal, its staged file kept, for the next run.
  files_.clear();
  byTarget_.clear();
  if (!result.Failed().empty()) return result;
  std::vector<std::u16string> folders;
  for (const Swap& swap : result.swaps) {
    // Only neighbours are compared: targets in folders A, A, B, A give A, B, A, and the repeat
    // merely flushes A again.
    const std::u16string folder = swap.file.target.substr(0, swap.file.target.find_last_of(u"\\/") + 1);
    if (folders.empty() || folders.back() != folder) folders.push_back(folder);
  }
  // Flushed before the journal goes, or a power cut could undo a swap with no journal left to
  // complete it.
  fs::FlushFolders(folders.data(), folders.size());
  (void)fs::RemoveFile(journalPath);
  return result;
}

void StagedRelease::Discard() {
  for (const StagedFile& file : files_) {
    fs::KeepFromTidying(file.staged, false);
    (void)fs::RemoveFile(file.staged);
  }
  files_.clear();
  byTarget_.clear();
}

}  // namespace zorn::stage
