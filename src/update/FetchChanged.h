// An update moves only what changed: for an archive about to be downloaded into a folder that
// already holds its files, fetch the archive's map (NAME.Zip.map, checked by the digest list
// like any file), compare every entry with its installed file, fetch the central directory
// and the local records of the changed entries only (byte ranges: REST, and the transfer
// stopped after the range), check each record against the map, and write a local archive of
// those entries that the same extractor run unpacks as it would the whole archive.
//
// How the installation run uses it, for each archive (the program's, the system archive):
//
//   const UpdateResult update = FetchChanged(client, folder, check.Listing(archive),
//                                            targetFolder, check, workFolder, progress);
//   log(UpdateLogLine(archive, update));
//   if (update.used) {
//     unpack update.localArchivePath into targetFolder as the archive itself (UnpackArchive);
//     count update.identicalFiles as brought by this run (with the unpack's own files);
//     remove update.localArchivePath afterwards, as the downloaded archive is removed;
//   } else {
//     download the whole archive and unpack it as before.
//   }
//
// The whole download follows, and the result says why (fallbackReason), when: nothing of the
// archive is installed, the digest list does not name the archive and its map, the server
// has no map, the map is damaged, does not match the list or describes another archive, the
// server refuses REST, a fetched range fails its check, the changed entries' records are more
// than half of the archive, or the archive is one the rewrite cannot take (ZIP64, several
// parts, a directory that does not agree with the map).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/FtpClient.h"
#include "release/ReleaseCheck.h"
#include "update/UpdatePlan.h"

namespace zorn::update {

// Ranges closer than this are fetched as one: a range of its own costs more commands (and
// with a server that sends in blocks of 64 KiB, the bytes it has sent past a range's end
// before it sees the close) than the gap's bytes.
inline constexpr int64_t kSmallGap = 64 * 1024;

// The local archive of the changed entries is the archive's name with this suffix, in the
// work folder.
inline constexpr char16_t kChangedArchiveSuffix[] = u".changed";

struct UpdateProgress {
  // Called once the changed entries are known, before their ranges are fetched: how many
  // entries changed, the bytes the ranges hold (what the bars are to count: the work events
  // that follow count up to it) and the status text to show ("변경된 파일 N개 받는 중").
  std::function<void(int changed, int64_t bytesToFetch, const std::u16string& status)> planned;
};

struct UpdateResult {
  bool used = false;               // the local archive holds the changed entries
  std::u16string fallbackReason;   // when not used: why the whole archive is to be fetched
  std::u16string localArchivePath;  // when used: the archive to unpack instead of the whole
  int entries = 0;                 // entries of the archive, folders included
  int changedCount = 0;            // entries in the local archive
  // The files already equal to their entries (UpdatePlan::identicalFiles): brought by this
  // run as well.
  std::vector<IdenticalFile> identicalFiles;
  int64_t bytesFetched = 0;    // bytes that came over data connections: map, directory, ranges
  int64_t bytesResumed = 0;    // bytes of ranges an earlier, stopped attempt had fetched
  int64_t bytesOfArchive = 0;  // the whole archive, as the map (or the server) tells it
  double seconds = 0;          // from the start to the local archive (or to the fallback)
  double transferSeconds = 0;  // of those, the transfers' (map, directory, ranges)
};

// The update of one archive. `client` is connected and in `remoteFolder`; `archive` is the
// archive's name with the digest list's word on it, as `releaseCheck` (the folder's,
// util::FetchReleaseCheck) gives it, which is asked about the archive's map; `installedFolder`
// the folder the archive unpacks into (the extractor's path form, as UnpackArchive takes it);
// `workFolder` holds the range parts and the local archive "<archive>.changed". The client's
// work events count the bytes of the changed ranges (one begin, one end); the map and the
// directory are fetched without them. Throws zorn::AbortError at a stop and the client's error when the link is lost for
// good: the ranges fetched so far stay in the work folder, and the next call for the same
// remote archive continues them. Every other reason not to update is the result's
// fallbackReason.
UpdateResult FetchChanged(net::FtpClient& client, const std::u16string& remoteFolder,
                          const release::ListedFile& archive, const std::u16string& installedFolder,
                          const release::ReleaseCheck& releaseCheck,
                          const std::u16string& workFolder, const UpdateProgress& progress = {});

// "변경된 파일 N개 받는 중"
std::u16string ChangedFilesStatus(int changed);

// The installation log's line for the archive's update: the entries changed, the bytes
// fetched of the archive's bytes, and the time saved against a whole download at the given
// rate (bytes per second: the run's measured rate of whole downloads from the server), or,
// with 0, at the update's own transfer rate (which its command round trips lower, so that
// the saving it gives is on the high side); or why the whole archive is fetched.
std::u16string UpdateLogLine(const std::u16string& archiveName, const UpdateResult& result,
                             double bytesPerSecond = 0);

}  // namespace zorn::update
