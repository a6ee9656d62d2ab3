// What an update of an installed folder has to fetch: every entry of the archive is compared
// with the file it unpacks to (size first, then SHA-256). A file that is missing or differs
// makes its entry "changed"; a folder is fetched only when it is missing (so that an empty
// one is made as a whole unpack makes it). An entry whose file cannot be compared safely (a
// name the extractor would change or refuse, a link on the way, a file that cannot be read)
// counts as changed: the extractor then decides about it as in a whole unpack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/ArchiveListing.h"
#include "update/ArchiveMap.h"
#include "zip/ZXDigest.h"

namespace zorn::update {

// A file already equal to its entry: its full path, as an unpack names the files it writes
// (UnpackWatch::unpacked), and its size and digest as the map lists them.
struct IdenticalFile {
  std::u16string path;
  zip::TZXContent content;
};

struct UpdatePlan {
  std::vector<size_t> changed;  // entry indexes, in the directory's order
  // The files equal to their entries: the run counts them as brought.
  std::vector<IdenticalFile> identicalFiles;
  int64_t changedBytes = 0;  // the changed entries' local records together
  bool complete = true;      // false: the comparing stopped once changedBytes passed the limit
};

// The plan for the entries of `listing` (as the reader decoded them) described by `map`, the
// two in the same order, against the files under installedFolder (in the extractor's path
// form). The comparing stops (an incomplete plan) as soon as the changed records hold more
// than `limit` bytes. Throws zorn::Error when two entries unpack to one file.
UpdatePlan PlanUpdate(const ArchiveMap& map, const ArchiveListing& listing,
                      const std::u16string& installedFolder, int64_t limit = INT64_MAX);

// Whether an entry's decoded name is unpacked under that very name: relative, every part a
// name the extractor takes unchanged (no ".", "..", device names, special characters or
// trailing dots and blanks).
bool UnpacksUnderOwnName(const std::u16string& name);

}  // namespace zorn::update
