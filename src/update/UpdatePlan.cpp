// Comparing the installed files with the map.
#include "update/UpdatePlan.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Error.h"
#include "fs/FsPort.h"
#include "release/Crypto.h"
#include "util/Unpack.h"
#include "zip/ZXPaths.h"
#include "zip/ZXPort.h"

namespace zorn::update {
namespace {

namespace port = zip::port;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The file's SHA-256, or nullopt when it cannot be read whole.
std::optional<release::Digest> DigestOfFile(const std::u16string& path, int64_t size) {
  // Sharing for writing lets a file be read that another program holds open for writing.
  port::File file = port::File::Open(path, port::Access::Read, port::Share::ReadWrite,
                                     port::Disposition::OpenExisting);
  if (!file.IsOpen()) return std::nullopt;
  release::Sha256 hash;
  std::vector<uint8_t> buffer(256 * 1024);
  int64_t total = 0;
  for (;;) {
    const int64_t n = file.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    // A negative count is a read error and 0 the end of the file; taking the two as one would give
    // a digest of half a file.
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    hash.Update(buffer.data(), static_cast<size_t>(n));
    total += n;
  }
  // A file that grew or shrank after its size was compared counts as unreadable, and so as
  // changed.
  if (total != size) return std::nullopt;
  return hash.Finish();
}

// Whether a path below the installed folder runs through no link: the file and every folder
// between it and the installed folder (the folders' answers kept).
class LinkCheck {
 public:
  explicit LinkCheck(const std::u16string& base) : base_(base) {}
  bool Free(const std::u16string& path) {
    if (fs::IsLink(path)) return false;
    // Walks up from the file's folder and stops at the base, which is itself not asked. With the
    // base C:\App, the path C:\App\a\b.txt asks about C:\App\a, and the next cut, at 6, is no
    // longer beyond the base's length.
    for (size_t cut = path.rfind(u'\\'); cut != std::u16string::npos && cut > base_.size();
         cut = path.rfind(u'\\', cut - 1)) {
      const std::u16string folder = path.substr(0, cut);
      const auto known = folders_.find(folder);
      if (known != folders_.end()) return known->second;
      const bool free = !fs::IsLink(folder);
      folders_.emplace(folder, free);
      if (!free) return false;
    }
    return true;
  }

 private:
  std::u16string base_;
  std::unordered_map<std::u16string, bool> folders_;
};

}  // namespace

bool UnpacksUnderOwnName(const std::u16string& name) {
  std::u16string_view rest = name;
  // An empty name, or one that is a lone separator, gives false. Otherwise the parts are checked
  // one by one: for "docs/a.txt" first "docs", then "a.txt", whose end is the end of the name.
  if (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);  // a folder's
  if (rest.empty()) return false;
  for (;;) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (zip::CheckPathPart(rest.substr(0, end)) != 0) return false;
    if (end == rest.size()) return true;
    rest.remove_prefix(end + 1);
  }
}

UpdatePlan PlanUpdate(const ArchiveMap& map, const ArchiveListing& listing,
                      const std::u16string& installedFolder, int64_t limit) {
  UpdatePlan plan;
  const std::u16string base = UnpackedPath(installedFolder, u"");
  // LinkCheck compares cut positions with the base's length, so the base is handed over without
  // its last character, the separator.
  LinkCheck links(base.substr(0, base.size() - 1));
  std::unordered_set<std::u16string> files;
  for (size_t i = 0; i < map.entries.size(); ++i) {
    const MapEntry& entry = map.entries[i];
    // The two lists are paired by index alone, so the listing must have the map's entries in the
    // same order and number.
    const std::u16string& name = listing.entries[i].name;
    const std::u16string path = UnpackedPath(installedFolder, name);
    const bool simple = UnpacksUnderOwnName(name);
    // The folded path is the key, so that spellings the folding makes equal meet as one file.
    // Folders may repeat, and names the extractor would change are left out, since their final
    // path is not known here.
    if (simple && !entry.IsFolder() && !files.insert(fs::FoldedName(path)).second)
      throw Error(u"Two entries of the archive unpack to " + path);
    bool same = false;
    if (entry.IsFolder()) {
      same = simple && port::DirectoryExists(path);
    } else if (simple && links.Free(path) && fs::FileSize(path) == entry.size) {
      // Hashing comes last, after the name, link and size tests have passed. A file that cannot be
      // read gives nullopt, which equals no digest, so its entry is changed.
      same = DigestOfFile(path, entry.size) == entry.contentDigest;
      const zip::TZXContent content{static_cast<uint64_t>(entry.size), entry.contentDigest};
      if (same) plan.identicalFiles.push_back({path, content});
    }
    if (!same) {
      plan.changed.push_back(i);
      plan.changedBytes += entry.record.Length();
      // With a limit of 1000, records of 600 and 400 bytes go on, and one more byte stops the
      // loop. The entry that passes the limit is already in the plan, while later entries are in
      // neither list, so an incomplete plan must not be used as a whole one.
      if (plan.changedBytes > limit) {
        plan.complete = false;
        break;
      }
    }
  }
  return plan;
}

}  // namespace zorn::update
