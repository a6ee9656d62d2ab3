// The group of written files and how each takes its place (see ZXReplace.h).
#include "zip/ZXReplace.h"

#include <vector>

#include "zip/ZXPaths.h"

namespace zorn::zip {
namespace {

// Collects written temporary files in groups, flushes them on the FFlusher thread and then moves
// them over their destinations or hands them to a staged set. Add fills FWriting; once Due says
// so, Commit places the group flushed before and starts flushing the one just filled, and
// CommitAll finishes both. The flushing thread works through pointers into the groups and leaves
// errors in flushError, so a group is placed or discarded only after FFlusher.Wait.
constexpr size_t kGroupFiles = 256;

void RemoveTemporary(const std::u16string& temp) {
  (void)fs::RemoveFile(LongPathName(temp));  // an error leaves it to the next run's tidying
}

}  // namespace

void TZXStagedFiles::Add(TZXStagedFile file) {
  fs::KeepFromTidying(file.staged, true);
  // When the destination is already known, the new file takes over the earlier one's slot, so the
  // indexes in FByDest stay right; the earlier temporary file is released from its protection and
  // removed.
  const auto [at, added] = FByDest.try_emplace(file.dest, FFiles.size());
  if (added) {
    FFiles.push_back(std::move(file));
    return;
  }
  TZXStagedFile& earlier = FFiles[at->second];
  fs::KeepFromTidying(earlier.staged, false);
  RemoveTemporary(earlier.staged);
  earlier = std::move(file);
}

void TZXStagedFiles::Discard() {
  for (const TZXStagedFile& file : FFiles) {
    fs::KeepFromTidying(file.staged, false);
    RemoveTemporary(file.staged);
  }
  FFiles.clear();
  FByDest.clear();
}

std::u16string TZXReplacer::OwnName(const std::u16string& dest) {
  const std::u16string folder(FolderPart(dest));
  // insert reports true only the first time, so each folder is tidied once per replacer.
  if (FCleanedFolders.insert(folder).second) fs::Tidy(LongPathName(folder));
  return fs::OwnName(dest);
}

void TZXReplacer::Add(TZXPendingFile file) {
  const bool written = !file.temp.empty();
  if (written) {
    FWritingBytes += file.size;
    FTargets.insert(file.dest);
  }
  FWriting.push_back(std::move(file));
  if (!written || FWriting.back().size < kEarlyFlushBytes) return;
  // Taken after the move into the deque, where the element keeps its address until its group is
  // emptied.
  TZXPendingFile* added = &FWriting.back();
  FFlusher.Submit([added] {
    if (!added->file.FlushData()) added->flushError = port::LastError();
  });
}

// Either limit is enough: one file of 70 MiB makes the group due, and so do 256 empty ones.
bool TZXReplacer::Due() const {
  return FWriting.size() >= kGroupFiles || FWritingBytes >= kGroupBytes;
}

void TZXReplacer::StartGroupFlush(Group& group) {
  std::vector<TZXPendingFile*> files;
  for (auto& p : group) {
    if (p.file.IsOpen()) files.push_back(&p);
  }
  if (files.empty()) return;
  FFlusher.Submit([files = std::move(files)] {
    std::vector<port::File*> flushed;
    for (TZXPendingFile* p : files) {
      // Tested inside the task, because early flushes may still be running when it is submitted. A
      // file that failed by itself keeps its own error; a failed group flush marks all the others.
      if (p->flushError == 0) flushed.push_back(&p->file);
    }
    if (port::FlushFiles(flushed.data(), flushed.size())) return;
    const uint32_t error = port::LastError();
    for (TZXPendingFile* p : files) {
      if (p->flushError == 0) p->flushError = error;
    }
  });
}

void TZXReplacer::Commit(const Done& done) {
  // The previous group must be fully flushed before it is placed. The next flush starts before the
  // placing, so that both go on together.
  FFlusher.Wait();
  Group flushed = std::move(FFlushing);
  FFlushing = std::move(FWriting);
  FWriting.clear();
  FWritingBytes = 0;
  StartGroupFlush(FFlushing);
  PutGroupInPlace(flushed, done);
}

void TZXReplacer::CommitAll(const Done& done) {
  StartGroupFlush(FWriting);
  FFlusher.Wait();
  PutGroupInPlace(FFlushing, done);
  PutGroupInPlace(FWriting, done);
  FWritingBytes = 0;
}

void TZXReplacer::PutGroupInPlace(Group& group, const Done& done) {
  for (auto& p : group) {
    if (p.temp.empty()) {
      done(p, {});
      continue;
    }
    p.file.Close();
    fs::Replacement placed;
    if (p.flushError != 0) {
      placed.status = {fs::Status::Kind::Failed, p.flushError, p.dest};
    } else if (FStaged) {
      // A staged file has not moved, so its folder is not noted for FlushNames.
      FStaged->Add({LongPathName(p.temp), LongPathName(p.dest), p.size, p.outcome.content});
      FTargets.erase(p.dest);
      done(p, placed);
      continue;
    } else {
      placed = PutInPlace(p);
    }
    if (!placed) {
      RemoveTemporary(p.temp);
    } else {
      FMovedFolders.emplace(FolderPart(p.dest));
      FRestartNeeded = FRestartNeeded || placed.RestartNeeded();
    }
    FTargets.erase(p.dest);
    done(p, placed);
  }
  group.clear();
}

void TZXReplacer::FlushNames() {
  const std::vector<std::u16string> folders(FMovedFolders.begin(), FMovedFolders.end());
  port::FlushFolders(folders.data(), folders.size());
  FMovedFolders.clear();
}

void TZXReplacer::Discard() {
  FFlusher.Wait();  // no file may close while it is being flushed
  DiscardGroup(FFlushing);
  DiscardGroup(FWriting);
  FTargets.clear();
  FWritingBytes = 0;
}

void TZXReplacer::DiscardGroup(Group& group) {
  for (auto& p : group) {
    if (p.temp.empty()) continue;
    p.file.Close();
    RemoveTemporary(p.temp);
  }
  group.clear();
}

fs::Replacement TZXReplacer::PutInPlace(const TZXPendingFile& file) {
  // The shell gets the plain path, the other calls the long-path form.
  if (file.recycleOld && port::FileExists(LongPathName(file.dest))) {
    port::ShellDeleteFile(file.dest, false, port::MainWindow());
  }
  return fs::ReplaceInOneStep(LongPathName(file.temp), LongPathName(file.dest), FRestartAllowed);
}

}  // namespace zorn::zip
