// Replacing installed files without losing them. Each new file is written under a hidden
// temporary name of the extractor's own in its destination folder; the written files wait
// in a group that is flushed to the disk at once (one flush for many files costs about what
// one flush costs) and only then moved over their destinations, each in one step. A file
// that a running program holds is renamed aside first and removed at once, or at the next
// restart. Whatever is not moved into place is removed: the old files stay as they were.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "zip/ZXFlusher.h"
#include "zip/ZXPort.h"

namespace zorn::zip {

// Names that begin with this belong to the extractor: temporary files of a run, and files
// renamed aside. A run that writes into a folder first removes those a crashed run left.
inline constexpr std::u16string_view kOwnFilePrefix = u".zx~";

// A group is moved into place after 256 files or this many bytes: enough to make the one
// flush cheap per file, few enough open files for any system.
inline constexpr uint64_t kGroupBytes = 64ull * 1024 * 1024;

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
  bool Empty() const { return FPending.empty(); }
  // Whether the group is large enough to be moved into place now.
  bool Due() const;
  // Flushes the group and moves each file into place; done gets each file with 0 or the
  // system's error code of its failure (its temporary file is then removed).
  void Commit(const std::function<void(const TZXPendingFile&, uint32_t error)>& done);
  // Makes the names of the files moved into place so far last on the disk. The moves of one
  // group are made lasting by the next group's flush as well, so this is done once, at the
  // end; until then a crash leaves a file's old version in place, which is whole too.
  void FlushNames();
  // Removes the temporary files of the group.
  void Discard();
  // Whether a file renamed aside waits for the next restart to be removed.
  bool RestartNeeded() const { return FRestartNeeded; }

 private:
  // Moves one flushed file over its destination; a file in use goes aside first.
  uint32_t PutInPlace(const TZXPendingFile& file);
  void RemoveLeftovers(const std::u16string& folder);

  // A deque: the flushing thread holds pointers to the files of those already added.
  std::deque<TZXPendingFile> FPending;
  std::unordered_set<std::u16string> FTargets;
  std::unordered_set<std::u16string> FCleanedFolders;
  std::unordered_set<std::u16string> FMovedFolders;
  uint64_t FPendingBytes = 0;
  uint64_t FCounter = 0;
  bool FRestartNeeded = false;
  TZXFlusher FFlusher;  // last: its thread ends before the files it flushes close
};

}  // namespace zorn::zip
