// Replacing installed files without losing them. Each new file is written under a hidden
// temporary name of the extractor's own in its destination folder; the written files wait
// in a group that is flushed to the disk at once (one flush for many files costs about what
// one flush costs) and only then moved over their destinations, each in one step by the
// file-system port (fs::ReplaceInOneStep): a file that a running program holds is renamed aside,
// or replaced at the next restart. Whatever is not moved into place is removed: the old files
// stay as they were.
//
// Staged instead (the caller's switch): the flushed files are closed and left under their own
// names with their destinations untouched; the caller moves them all into place at once when
// every file of its run is written, or removes them.
//
// The flushing is done on a thread of its own: a large file's data as soon as it is
// written, and a full group's flush while the next group is written. So two groups wait at
// most: one being flushed, one being written.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/WorkThread.h"
#include "fs/FsPort.h"
#include "zip/ZXDigest.h"
#include "zip/ZXEvents.h"
#include "zip/ZXPort.h"

namespace zorn::zip {

// Names that begin with this belong to the extractor: temporary files of a run, and files
// renamed aside. A run that writes into a folder first tidies those a stopped run left.
inline constexpr std::u16string_view kOwnFilePrefix = fs::kOwnPrefix;

// A group is moved into place after 256 files or this many bytes: enough to make the one
// flush cheap per file, few enough open files for any system.
inline constexpr uint64_t kGroupBytes = 64ull * 1024 * 1024;
// A file this large is flushed on its own as soon as it is written; smaller ones only
// with their group.
inline constexpr uint64_t kEarlyFlushBytes = 1024 * 1024;
// The bytes of new files that wait beside the files they replace, at most.
inline constexpr uint64_t kWaitingBytes = 2 * kGroupBytes;

// One file written and checked under its temporary name, waiting to take its place (or,
// without a temporary name, an entry done without a file that is counted in its turn).
struct TZXPendingFile {
  std::u16string temp;      // full path of the temporary file; empty: nothing to move
  std::u16string dest;      // full path it replaces
  std::u16string destName;  // the name the entry is reported by
  TZXEntryOutcome outcome;  // the record of the entry (its stored name: for skips)
  uint64_t size = 0;
  bool recycleOld = false;  // the file it replaces goes to the recycle bin
  int warning = 0;          // a time or attributes not set: whole, but not counted
  port::File file;  // still open: flushed on the flushing thread, then with the group
  uint32_t flushError = 0;  // the system's reason when the flush failed (flushing thread)
};

// A file written, checked and flushed under its own name beside its destination, which it
// has not touched: it waits for the caller to switch it into place. Paths as the system
// takes them (long-path form where needed).
struct TZXStagedFile {
  std::u16string staged;
  std::u16string dest;
  uint64_t size = 0;
  std::optional<TZXContent> content;  // when the body digests what it writes
};

// The staged files of an extraction, removed with it unless the caller takes them. A file
// staged again for the same destination (an archive that names it twice) replaces the one
// staged before. Staged files are kept from tidying (fs::KeepFromTidying) until the caller
// that takes them lets them go.
class TZXStagedFiles {
 public:
  TZXStagedFiles() = default;
  TZXStagedFiles(const TZXStagedFiles&) = delete;
  TZXStagedFiles& operator=(const TZXStagedFiles&) = delete;
  ~TZXStagedFiles() { Discard(); }
  void Add(TZXStagedFile file);
  std::vector<TZXStagedFile> Take() {
    FByDest.clear();
    return std::exchange(FFiles, {});
  }
  void Discard();

 private:
  std::vector<TZXStagedFile> FFiles;
  std::unordered_map<std::u16string, size_t> FByDest;  // index of each destination's file
};

class TZXReplacer {
 public:
  TZXReplacer() = default;
  TZXReplacer(const TZXReplacer&) = delete;
  TZXReplacer& operator=(const TZXReplacer&) = delete;
  // Removes the temporary files of every file that did not take its place.
  ~TZXReplacer() { Discard(); }

  // Whether a file in use may be replaced at the next restart (the system allows that to
  // elevated processes only).
  void SetRestartAllowed(bool allowed) { FRestartAllowed = allowed; }
  // With a set, flushed files are staged there instead of being moved into place.
  void SetStaging(TZXStagedFiles* staged) { FStaged = staged; }
  // A fresh temporary name beside dest. The first name asked for a folder tidies what
  // earlier runs left there (fs::Tidy).
  std::u16string OwnName(const std::u16string& dest);
  void Add(TZXPendingFile file);
  bool Holds(const std::u16string& dest) const { return FTargets.count(dest) != 0; }
  bool Empty() const { return FWriting.empty() && FFlushing.empty(); }
  // Whether the group being written is large enough to be flushed now.
  bool Due() const;
  using Done = std::function<void(const TZXPendingFile&, const fs::Replacement&)>;
  // Moves the files of the group flushed meanwhile into place, and starts the flush of the
  // group written; done gets each file moved (or failed) with where it went or why it failed
  // (its temporary file is then removed), in the order they were added.
  void Commit(const Done& done);
  // Flushes every waiting file and moves each into place, as Commit does.
  void CommitAll(const Done& done);
  // Makes the names of the files moved into place so far last on the disk. The moves of one
  // group are made lasting by the next group's flush as well, so this is done once, at the
  // end; until then a crash leaves a file's old version in place, which is whole too.
  void FlushNames();
  // Removes the temporary files of every waiting file.
  void Discard();
  // Whether a file in use waits for the next restart: an old one renamed aside, or a new one
  // that takes its name then.
  bool RestartNeeded() const { return FRestartNeeded; }

 private:
  using Group = std::deque<TZXPendingFile>;
  // Queues the flush that completes a group's (after each file's data).
  void StartGroupFlush(Group& group);
  // Moves the files of a flushed group into place, and empties it.
  void PutGroupInPlace(Group& group, const Done& done);
  // Moves one flushed file over its destination.
  fs::Replacement PutInPlace(const TZXPendingFile& file);
  void DiscardGroup(Group& group);

  // Deques: the flushing thread holds pointers to the files added (a deque's elements stay
  // where they are as it grows, and when it is moved).
  Group FWriting;   // the files being written
  Group FFlushing;  // the group whose flush was started
  std::unordered_set<std::u16string> FTargets;
  std::unordered_set<std::u16string> FCleanedFolders;
  std::unordered_set<std::u16string> FMovedFolders;
  uint64_t FWritingBytes = 0;
  bool FRestartAllowed = false;
  bool FRestartNeeded = false;
  TZXStagedFiles* FStaged = nullptr;
  WorkThread FFlusher;  // last: its thread ends before the files it flushes close
};

}  // namespace zorn::zip
