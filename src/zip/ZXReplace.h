// Replacing installed files without losing them. Each new file is written under a hidden
// temporary name of the extractor's own in its destination folder; the written files wait
// in a group that is flushed to the disk at once (one flush for many files costs about what
// one flush costs) and only then moved over their destinations, each in one step. A file
// that a running program holds is renamed aside first and removed at once, or at the next
// restart; one held so that it cannot even be renamed is replaced by its new file at the
// next restart. Whatever is not moved into place is removed: the old files stay as they were.
//
// The flushing is done on a thread of its own: a large file's data as soon as it is
// written, and a full group's flush while the next group is written. So two groups wait at
// most: one being flushed, one being written.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/WorkThread.h"
#include "zip/ZXPort.h"

namespace zorn::zip {

// Names that begin with this belong to the extractor: temporary files of a run, and files
// renamed aside. A run that writes into a folder first removes those a crashed run left.
inline constexpr std::u16string_view kOwnFilePrefix = u".zx~";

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
  std::u16string entry;     // the entry's name (for skips)
  std::u16string destName;  // the name the entry is reported by
  uint64_t size = 0;
  bool recycleOld = false;  // the file it replaces goes to the recycle bin
  int warning = 0;          // a time or attributes not set: whole, but not counted
  port::File file;  // still open: flushed on the flushing thread, then with the group
  uint32_t flushError = 0;  // the system's reason when the flush failed (flushing thread)
};

class TZXReplacer {
 public:
  TZXReplacer() = default;
  TZXReplacer(const TZXReplacer&) = delete;
  TZXReplacer& operator=(const TZXReplacer&) = delete;
  // Removes the temporary files of every file that did not take its place.
  ~TZXReplacer() { Discard(); }

  // A fresh temporary name beside dest (suffix ".tmp" or ".old"). The first name asked for
  // a folder removes what earlier runs left there.
  std::u16string OwnName(const std::u16string& dest, std::u16string_view suffix);
  void Add(TZXPendingFile file);
  bool Holds(const std::u16string& dest) const { return FTargets.count(dest) != 0; }
  bool Empty() const { return FWriting.empty() && FFlushing.empty(); }
  // Whether the group being written is large enough to be flushed now.
  bool Due() const;
  using Done = std::function<void(const TZXPendingFile&, uint32_t error)>;
  // Moves the files of the group flushed meanwhile into place, and starts the flush of the
  // group written; done gets each file moved (or failed) with 0 or the system's error code
  // of its failure (its temporary file is then removed), in the order they were added.
  void Commit(const Done& done);
  // Flushes every waiting file and moves each into place, as Commit does.
  void CommitAll(const Done& done);
  // Makes the names of the files moved into place so far last on the disk. The moves of one
  // group are made lasting by the next group's flush as well, so this is done once, at the
  // end; until then a crash leaves a file's old version in place, which is whole too.
  void FlushNames();
  // Removes the temporary files of every waiting file.
  void Discard();
  // Whether a file renamed aside waits for the next restart to be removed, or a new file
  // for it to take its place.
  bool RestartNeeded() const { return FRestartNeeded; }

 private:
  using Group = std::deque<TZXPendingFile>;
  // Queues the flush that completes a group's (after each file's data).
  void StartGroupFlush(Group& group);
  // Moves the files of a flushed group into place, and empties it.
  void PutGroupInPlace(Group& group, const Done& done);
  // Moves one flushed file over its destination; a file in use goes aside first.
  uint32_t PutInPlace(const TZXPendingFile& file);
  void RemoveLeftovers(const std::u16string& folder);
  void DiscardGroup(Group& group);

  // Deques: the flushing thread holds pointers to the files added (a deque's elements stay
  // where they are as it grows, and when it is moved).
  Group FWriting;   // the files being written
  Group FFlushing;  // the group whose flush was started
  std::unordered_set<std::u16string> FTargets;
  std::unordered_set<std::u16string> FCleanedFolders;
  std::unordered_set<std::u16string> FMovedFolders;
  uint64_t FWritingBytes = 0;
  std::u16string FProcess;  // this process's id, in the names of its files
  uint64_t FCounter = 0;
  bool FRestartNeeded = false;
  WorkThread FFlusher;  // last: its thread ends before the files it flushes close
};

}  // namespace zorn::zip
