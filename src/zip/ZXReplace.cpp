// The group of written files and how each takes its place (see ZXReplace.h).
#include "zip/ZXReplace.h"

#include <vector>

#include "zip/ZXPaths.h"

namespace zorn::zip {
namespace {

constexpr size_t kGroupFiles = 256;

std::u16string Hex(uint64_t v) {
  std::u16string out;
  do {
    out.insert(out.begin(), u"0123456789abcdef"[v & 15]);
    v >>= 4;
  } while (v);
  return out;
}

}  // namespace

std::u16string TZXReplacer::OwnName(const std::u16string& dest, std::u16string_view suffix) {
  const std::u16string folder(FolderPart(dest));
  if (FCleanedFolders.insert(folder).second) RemoveLeftovers(folder);
  if (FProcess.empty()) FProcess = Hex(port::ProcessId());
  return folder + std::u16string(kOwnFilePrefix) + FProcess + u"-" +
         Hex(++FCounter) + std::u16string(suffix);
}

void TZXReplacer::RemoveLeftovers(const std::u16string& folder) {
  for (const std::u16string& name : port::FilesStartingWith(LongPathName(folder), kOwnFilePrefix)) {
    uint32_t error = 0;
    // A file renamed aside that a program still runs from stays until the restart.
    port::RemoveFile(LongPathName(folder + name), error);
  }
}

void TZXReplacer::Add(TZXPendingFile file) {
  const bool written = !file.temp.empty();
  if (written) {
    FWritingBytes += file.size;
    FTargets.insert(file.dest);
  }
  FWriting.push_back(std::move(file));
  if (!written || FWriting.back().size < kEarlyFlushBytes) return;
  TZXPendingFile* added = &FWriting.back();
  FFlusher.Submit([added] {
    if (!added->file.FlushData()) added->flushError = port::LastError();
  });
}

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
      done(p, 0);
      continue;
    }
    p.file.Close();
    uint32_t error = p.flushError;
    if (error == 0) error = PutInPlace(p);
    if (error != 0) {
      uint32_t ignored = 0;
      port::RemoveFile(LongPathName(p.temp), ignored);
    } else {
      FMovedFolders.emplace(FolderPart(p.dest));
    }
    FTargets.erase(p.dest);
    done(p, error);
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
    uint32_t ignored = 0;
    port::RemoveFile(LongPathName(p.temp), ignored);
  }
  group.clear();
}

uint32_t TZXReplacer::PutInPlace(const TZXPendingFile& file) {
  const std::u16string temp = LongPathName(file.temp);
  const std::u16string dest = LongPathName(file.dest);
  uint32_t error = 0;
  if (file.recycleOld && port::FileExists(dest)) {
    port::ShellDeleteFile(file.dest, false, port::MainWindow());
  }
  if (port::RenameFile(temp, dest, true, error)) return 0;
  if (!port::IsSharingError(error)) return error;
  // A running program's file: it can take another name while the program runs on.
  const std::u16string aside = LongPathName(OwnName(file.dest, u".old"));
  uint32_t ignored = 0;
  if (!port::RenameFile(dest, aside, false, error)) {
    // Held open without its deletion shared: not even another name now. The new file waits
    // beside it and takes its place at the restart.
    if (port::IsSharingError(error) && port::ReplaceAtRestart(temp, dest)) {
      FRestartNeeded = true;
      return 0;
    }
    return error;
  }
  if (!port::RenameFile(temp, dest, true, error)) {
    port::RenameFile(aside, dest, false, ignored);
    return error;
  }
  if (port::RemoveFile(aside, error)) return 0;
  if (port::DeleteAtRestart(aside)) {
    FRestartNeeded = true;
    return 0;
  }
  // Neither now nor at the restart: the old file takes its name back.
  if (port::RenameFile(dest, temp, true, ignored)) port::RenameFile(aside, dest, false, ignored);
  return error;
}

}  // namespace zorn::zip
