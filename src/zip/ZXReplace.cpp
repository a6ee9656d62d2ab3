// The group of written files and how each takes its place (see ZXReplace.h).
#include "zip/ZXReplace.h"

#include <algorithm>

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
  return folder + std::u16string(kOwnFilePrefix) + Hex(port::ProcessId()) + u"-" +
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
  if (file.temp.empty()) {
    FPending.push_back(std::move(file));
    return;
  }
  FPendingBytes += file.size;
  FTargets.insert(file.dest);
  FPending.push_back(std::move(file));
  FFlusher.Submit(&FPending.back().file);
}

bool TZXReplacer::Due() const {
  return FPending.size() >= kGroupFiles || FPendingBytes >= kGroupBytes;
}

void TZXReplacer::Commit(const std::function<void(const TZXPendingFile&, uint32_t)>& done) {
  std::vector<port::File*> files;
  for (auto& p : FPending) {
    if (p.file.IsOpen()) files.push_back(&p.file);
  }
  uint32_t flushError = 0;
  bool flushed = FFlusher.Wait(flushError);
  if (flushed && !port::FlushFiles(files.data(), files.size())) {
    flushed = false;
    flushError = port::LastError();
  }
  for (auto& p : FPending) {
    if (p.temp.empty()) {
      done(p, 0);
      continue;
    }
    p.file.Close();
    uint32_t error = flushError;
    if (flushed) error = PutInPlace(p);
    if (error != 0) {
      uint32_t ignored = 0;
      port::RemoveFile(LongPathName(p.temp), ignored);
    } else {
      FMovedFolders.emplace(FolderPart(p.dest));
    }
    done(p, error);
  }
  FPending.clear();
  FTargets.clear();
  FPendingBytes = 0;
}

void TZXReplacer::FlushNames() {
  const std::vector<std::u16string> folders(FMovedFolders.begin(), FMovedFolders.end());
  port::FlushFolders(folders.data(), folders.size());
  FMovedFolders.clear();
}

void TZXReplacer::Discard() {
  uint32_t ignored = 0;
  FFlusher.Wait(ignored);  // no file may close while it is being flushed
  for (auto& p : FPending) {
    if (p.temp.empty()) continue;
    p.file.Close();
    port::RemoveFile(LongPathName(p.temp), ignored);
  }
  FPending.clear();
  FTargets.clear();
  FPendingBytes = 0;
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
  if (!port::RenameFile(dest, aside, false, error)) return error;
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
