// The port's tasks that are the same on every system: the walk through the folders of a path,
// the names of the installer's own files, replacing a file and tidying what it left.
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "base/Error.h"
#include "fs/FsFile.h"
#include "fs/FsPort.h"
#include "fs/FsSystem.h"

namespace zorn::fs {
namespace {

std::u16string Hex(uint64_t v) {
  std::u16string out;
  do {
    out.insert(out.begin(), u"0123456789abcdef"[v & 15]);
    v >>= 4;
  } while (v);
  return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The folder part of a path with its last separator, and the name after it.
size_t NameStart(std::u16string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1]) && path[i - 1] != u':') --i;
  return i;
}

// "<prefix><process>-<number>": unique among the names of this process and of others.
std::u16string OwnId() {
  static std::atomic<uint64_t> counter{0};
  return std::u16string(kOwnPrefix) + Hex(system::ProcessId()) + u"-" + Hex(++counter);
}

// The aside name of a file (in its folder), or empty when the name is too long for one.
std::u16string AsideName(std::u16string_view target) {
  const size_t cut = NameStart(target);
  std::u16string name = OwnId() + u"~" + std::u16string(target.substr(cut));
  if (name.size() > system::kMaxNameLength) return {};
  return std::u16string(target.substr(0, cut)) + name;
}

// Skips a run of lower-case hex digits (at least one) at `at`; npos when there is none.
size_t AfterHex(std::u16string_view name, size_t at) {
  const size_t start = at;
  while (at < name.size() &&
         ((name[at] >= u'0' && name[at] <= u'9') || (name[at] >= u'a' && name[at] <= u'f')))
    ++at;
  return at == start ? std::u16string_view::npos : at;
}

// A name the installer made: a new file "<prefix><pid>-<n>.tmp" (real empty) or an aside
// copy "<prefix><pid>-<n>~<name>" (real: the name it stands for). Any other name, however
// it begins, is somebody else's file.
struct OwnFile {
  std::u16string_view real;
};

std::optional<OwnFile> ParseOwnName(std::u16string_view name) {
  if (!name.starts_with(kOwnPrefix)) return std::nullopt;
  size_t at = AfterHex(name, kOwnPrefix.size());
  if (at == std::u16string_view::npos || at >= name.size() || name[at] != u'-')
    return std::nullopt;
  at = AfterHex(name, at + 1);
  if (at == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view rest = name.substr(at);
  if (rest == kOwnSuffix) return OwnFile{};
  if (rest.size() > 1 && rest[0] == u'~') return OwnFile{rest.substr(1)};
  return std::nullopt;
}

// A folder path as its root and its components ("." dropped, ".." taking the one before it
// away).
void SplitFolder(std::u16string_view folder, std::u16string& root,
                 std::vector<std::u16string>& parts) {
  folder = system::SplitRoot(folder, root);
  parts.clear();
  size_t i = 0;
  while (i < folder.size()) {
    size_t k = i;
    while (k < folder.size() && !IsSeparator(folder[k])) ++k;
    const std::u16string_view part = folder.substr(i, k - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.emplace_back(part);
    }
    i = k + 1;
  }
}

Status Failed(uint32_t error, std::u16string_view path) {
  return {Status::Kind::Failed, error, std::u16string(path)};
}

}  // namespace

std::u16string Status::Text() const {
  switch (kind) {
    case Kind::Done: return {};
    case Kind::Missing: return u"The folder does not exist: " + path;
    case Kind::Link: return u"Folder link not followed: " + path;
    case Kind::Unprotected: return u"Others may change the folder " + path;
    case Kind::Failed: break;
  }
  return u"Cannot create the folder " + path + u" (" + SystemMessage(error) + u")";
}

std::u16string Replacement::Reason() const {
  if (status) return {};
  std::u16string reason = SystemMessage(status.error);
  if (!holders.empty()) reason += u"; in use by " + holders;
  return reason;
}

std::u16string Replacement::Text() const {
  if (status) return {};
  return u"Cannot replace the file " + status.path + u" (" + Reason() + u")";
}

bool FolderWalk::Follows(const std::u16string& link, bool below,
                         const std::function<bool()>& systemSays) const {
  if (below) return false;
  if (!trust_.elevated) return true;
  return trust_.madeByAdmin ? trust_.madeByAdmin(link) : systemSays();
}

FolderWalk::FolderWalk(std::u16string base, LinkTrust trust)
    : base_(std::move(base)), trust_(std::move(trust)) {}

Status FolderWalk::Enter(std::u16string_view folder, bool make,
                         const std::function<void(const std::u16string& made)>& made) {
  std::u16string root;
  std::vector<std::u16string> parts;
  SplitFolder(folder, root, parts);
  // The index of the first component below the base; none when the path is not inside it.
  size_t below = parts.size();
  if (!base_.empty()) {
    std::u16string baseRoot;
    std::vector<std::u16string> baseParts;
    SplitFolder(base_, baseRoot, baseParts);
    bool inside = baseRoot == root && baseParts.size() <= parts.size();
    for (size_t k = 0; inside && k < baseParts.size(); ++k) {
      inside = system::SameName(baseParts[k], parts[k]);
    }
    if (inside) below = baseParts.size();
  }
  if (root != root_) {
    Leave();
    root_ = root;
  }
  size_t keep = 0;
  while (keep < chain_.size() && keep < parts.size() &&
         system::SameName(chain_[keep].name, parts[keep])) {
    ++keep;
  }
  while (chain_.size() > keep) {
    Close(chain_.back().handle);
    chain_.pop_back();
  }
  return Walk(root, parts, below, make, made);
}

void FolderWalk::Leave() {
  while (!chain_.empty()) {
    Close(chain_.back().handle);
    chain_.pop_back();
  }
  root_.clear();
}

Status MakeFolderPath(std::u16string_view folder) {
  FolderWalk walk(std::u16string(folder), LinkTrust::OfThisProcess());
  return walk.Enter(folder, true);
}

void MakeFolders(std::u16string_view folder) {
  if (const Status made = MakeFolderPath(folder); !made) throw Error(made.Text());
}

std::u16string OwnName(std::u16string_view target) {
  return std::u16string(target.substr(0, NameStart(target))) + OwnId() +
         std::u16string(kOwnSuffix);
}

Status WriteNewBeside(std::u16string_view target, std::string_view bytes,
                      std::u16string& written) {
  written = OwnName(target);
  File file = File::Open(written, Access::Write, Share::None, Disposition::CreateNew,
                         OpenAs::Transfer);
  if (!file.IsOpen()) return Failed(LastError(), written);
  const auto size = static_cast<int64_t>(bytes.size());
  if (file.Write(bytes.data(), size) == size && file.Flush() && file.Close()) return {};
  const uint32_t error = LastError();
  file.Close();
  RemoveFile(written);
  return Failed(error, written);
}

Status RemoveFile(std::u16string_view path) {
  uint32_t error = 0;
  if (system::Remove(path, error) || system::IsMissing(error)) return {};
  return Failed(error, path);
}

Status RemoveFileInUse(std::u16string_view path, bool& atRestart) {
  atRestart = false;
  uint32_t error = 0;
  if (system::Remove(path, error) || system::IsMissing(error)) return {};
  if (!system::IsInUse(error) || !system::IsFile(path)) return Failed(error, path);
  const std::u16string aside = AsideName(path);
  uint32_t ignored = 0;
  if (aside.empty() || !system::Rename(path, aside, false, ignored)) {
    if (!system::RemoveAtRestart(path, ignored)) return Failed(error, path);
    atRestart = true;
    return {};
  }
  if (system::Remove(aside, ignored)) return {};
  if (!system::RemoveAtRestart(aside, error)) {
    system::Rename(aside, path, false, ignored);  // it keeps its name rather than a stray one
    return Failed(error, path);
  }
  atRestart = true;
  return {};
}

Replacement ReplaceInOneStep(std::u16string_view written, std::u16string_view target,
                             bool restartAllowed) {
  Replacement result;
  uint32_t error = 0;
  if (system::Rename(written, target, true, error)) return result;
  result.status = Failed(error, target);
  if (!system::IsInUse(error) || !system::IsFile(target)) return result;
  // A running program's file: it can take another name while the program runs on.
  uint32_t ignored = 0;
  const std::u16string aside = AsideName(target);
  if (!aside.empty() && system::Rename(target, aside, false, error)) {
    if (!system::Rename(written, target, true, error)) {
      system::Rename(aside, target, false, ignored);  // the old file takes its name back
      result.status = Failed(error, target);
      return result;
    }
    result.status = {};
    // Removed now when its holder shares that (it goes when let go of); otherwise at the
    // restart, or by a later run.
    if (system::Remove(aside, ignored)) return result;
    if (restartAllowed) system::RemoveAtRestart(aside, ignored);
    result.placement = Placement::OldAside;
    return result;
  }
  // The reason it could not go aside says best why it is held (a sharing violation).
  if (!aside.empty()) result.status.error = error;
  if (restartAllowed && system::RenameAtRestart(written, target, ignored)) {
    result.status = {};
    result.placement = Placement::AtRestart;
    return result;
  }
  result.holders = system::Holders(target);
  return result;
}

namespace {

// The names of the new files this process keeps from tidying (own names are unique: the
// process's id and a number).
struct WorkInProgress {
  std::mutex lock;
  std::unordered_set<std::u16string> names;
};

WorkInProgress& Kept() {
  static WorkInProgress kept;
  return kept;
}

std::u16string NameOf(std::u16string_view path) {
  return std::u16string(path.substr(NameStart(path)));
}

bool IsWorkInProgress(const std::u16string& name) {
  WorkInProgress& kept = Kept();
  const std::lock_guard<std::mutex> guard(kept.lock);
  return kept.names.contains(name);
}

// Tidy for a folder; with onlyFor, only the aside copies of that name.
void TidyIn(std::u16string_view folder, std::u16string_view onlyFor) {
  std::u16string prefix(folder);
  if (!prefix.empty() && !IsSeparator(prefix.back()) && prefix.back() != u':') {
    prefix.push_back(u'\\');
  }
  for (const std::u16string& name : system::FilesStartingWith(folder, kOwnPrefix)) {
    const std::optional<OwnFile> ownFile = ParseOwnName(name);
    if (!ownFile) continue;  // a user's ".zx~notes.txt"
    if (IsWorkInProgress(name)) continue;  // a run's staged file, until its switch
    const std::u16string_view real = ownFile->real;
    if (!onlyFor.empty() && !system::SameName(real, onlyFor)) continue;
    const std::u16string own = prefix + name;
    const std::u16string realPath = prefix + std::u16string(real);
    uint32_t ignored = 0;
    if (real.empty() || system::IsFile(realPath)) {
      system::Remove(own, ignored);  // one still in use stays for a later run
    } else if (!Exists(realPath)) {
      // A stop between the two renames of a replacement left the old file aside alone: it
      // is the only copy, and takes its name back.
      system::Rename(own, realPath, false, ignored);
    }
  }
}

}  // namespace

void Tidy(std::u16string_view folder) { TidyIn(folder, {}); }

void KeepFromTidying(std::u16string_view path, bool keep) {
  WorkInProgress& kept = Kept();
  const std::lock_guard<std::mutex> guard(kept.lock);
  if (keep) {
    kept.names.insert(NameOf(path));
  } else {
    kept.names.erase(NameOf(path));
  }
}

bool IsOwnNewFile(std::u16string_view name) {
  const std::optional<OwnFile> own = ParseOwnName(name);
  return own && own->real.empty();
}

Replacement ReplaceableNow(std::u16string_view path, bool restartAllowed) {
  Replacement result;
  uint32_t error = 0;
  if (system::MayDelete(path, error)) return result;
  if (restartAllowed) {
    result.placement = Placement::AtRestart;
    return result;
  }
  result.status = Failed(error, path);
  result.holders = system::Holders(path);
  return result;
}

void FlushFolder(std::u16string_view folder) { system::FlushFolder(folder); }

void TidyAsideOf(std::u16string_view target) {
  const size_t cut = NameStart(target);
  if (cut < target.size()) TidyIn(target.substr(0, cut), target.substr(cut));
}

}  // namespace zorn::fs
