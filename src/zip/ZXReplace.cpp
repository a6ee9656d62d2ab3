// The group of written files and how each takes its place (see ZXReplace.h).
#include "zip/ZXReplace.h"

#include <algorithm>

#include "zip/ZXPaths.h"

namespace zorn::zip {
namespace {

// A group is moved into place after this many files or bytes: enough to make the one flush
// cheap per file, few enough open files for any system.
constexpr size_t kGroupFiles = 256;
constexpr uint64_t kGroupBytes = 64ull * 1024 * 1024;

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
  file.file.StartFlush();
  FPendingBytes += file.size;
  FTargets.insert(file.dest);
  FPending.push_back(std::move(file));
}

bool TZXReplacer::Due() const {
  return FPending.size() >= kGroupFiles || FPendingBytes >= kGroupBytes;
}

void TZXReplacer::Commit(const std::function<void(const TZXPendingFile&, uint32_t)>& done) {
  std::vector<port::File*> files;
  for (auto& p : FPending) {
    if (p.file.IsOpen()) files.push_back(&p.file);
  }
  const bool flushed = port::FlushFiles(files.data(), files.size());
  const uint32_t flushError = flushed ? 0 : port::LastError();
  std::vector<std::u16string> folders;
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
      folders.emplace_back(FolderPart(p.dest));
    }
    done(p, error);
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  port::FlushFolders(folders.data(), folders.size());
  FPending.clear();
  FTargets.clear();
  FPendingBytes = 0;
}

void TZXReplacer::Discard() {
  for (auto& p : FPending) {
    if (p.temp.empty()) continue;
    p.file.Close();
    uint32_t ignored = 0;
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
