// The update of one archive: map, directory, plan, ranges, local archive.
#include "update/FetchChanged.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "update/ArchiveListing.h"
#include "update/ArchiveMap.h"
#include "update/CentralDirectory.h"
#include "update/LocalArchive.h"
#include "update/RangeFetch.h"
#include "update/UpdatePlan.h"
#include "util/LocalFile.h"
#include "util/ReleaseFiles.h"
#include "util/ResumableFetch.h"
#include "util/Unpack.h"
#include "zip/ZXPort.h"

namespace zorn::update {
namespace {

namespace port = zip::port;
using Clock = std::chrono::steady_clock;


std::u16string Number(int64_t value) { return U16(std::to_string(value)); }

// The digest the list gives a file, or the reason to fall back.
release::Digest Listed(const release::ListedFile& file) {
  if (!file.digest) throw UpdateFallback(u"the digest list does not name " + file.name);
  return *file.digest;
}

// Adds the time of a transfer to the result's transfer time, however it ends.
class TransferClock {
 public:
  // The time runs from here to the end of the enclosing scope. The lambdas around the transfers
  // keep that scope small, so hashing and parsing are not counted.
  explicit TransferClock(UpdateResult& result) : result_(result), start_(Clock::now()) {}
  ~TransferClock() {
    result_.transferSeconds += std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  UpdateResult& result_;
  Clock::time_point start_;
};

// Ties three things together: the digest list vouches for the map's bytes, the map is then read,
// and the archive digest inside it must be the one the list gives the archive. The directory and
// the plan are later checked against or built from this map.
ArchiveMap FetchMap(net::FtpClient& client, const release::ListedFile& archive,
                    const release::ReleaseCheck& check, UpdateResult& result) {
  const std::u16string name = archive.name + kMapSuffix;
  const auto text = [&] {
    TransferClock clock(result);
    return util::FetchSmallFile(client, name, kMaxMapText);
  }();
  if (!text) throw UpdateFallback(u"the server has no map " + name);
  // Counted before the checks, so a map that is turned down still shows in the bytes fetched.
  result.bytesFetched += static_cast<int64_t>(text->size());
  // The digest is of the file as fetched, so for a compact map it covers the compressed bytes,
  // before they are inflated.
  if (release::Sha256Of(*text) != Listed(check.Listing(name)))
    throw UpdateFallback(u"the map " + name + u" does not match the digest list");
  ArchiveMapResult parsed = ReadArchiveMap(*text);
  if (!parsed.map) throw UpdateFallback(u"the map " + name + u" is damaged: " + parsed.error);
  // A map can match its own line in the list and still belong to an archive with other content;
  // its ranges would then point at the wrong bytes.
  if (parsed.map->archiveDigest != Listed(archive))
    throw UpdateFallback(u"the map " + name + u" describes another archive than the list names");
  return std::move(*parsed.map);
}

// Whether any file of the archive is in the folder; told by the names that need no decoding
// (printable ASCII). An archive without such names is taken as installed.
bool AnyInstalled(const ArchiveMap& map, const std::u16string& folder) {
  // Remembers whether some name could be looked up at all, which separates "no file found" from
  // "nothing could be tested".
  bool plain_names = false;
  for (const MapEntry& entry : map.entries) {
    if (entry.IsFolder()) continue;
    // Bytes above 0x7F fail the test whether char is signed or not: they are negative in one case
    // and too large in the other.
    const bool plain = std::all_of(entry.storedName.begin(), entry.storedName.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7F; });
    if (!plain) continue;
    plain_names = true;
    // Existence is enough here, and the first hit ends the search; whether the contents differ is
    // left to PlanUpdate.
    if (port::FileExists(UnpackedPath(folder, U16(entry.storedName)))) return true;
  }
  return !plain_names;
}

// The map and the fetched directory describe the same entries, in the same order.
void RequireAgreement(const ArchiveMap& map, const CentralDirectory& directory,
                      const ArchiveListing& listing) {
  const size_t count = map.entries.size();
  // The counts are compared first, and the loop runs while same holds, so no index goes past the
  // end of a shorter list.
  bool same = listing.directoryStart == map.directory.start && !listing.zip64 &&
              directory.records.size() == count && listing.entries.size() == count;
  for (size_t i = 0; same && i < count; ++i) {
    const MapEntry& entry = map.entries[i];
    // Position matters as well as content: the plan's indexes pick records from the map and are
    // handed to WriteLocalArchive together with the directory.
    same = directory.records[i].storedName == entry.storedName &&
           listing.entries[i].storedName == entry.storedName &&
           directory.records[i].localOffset == entry.record.start &&
           listing.entries[i].localOffset == static_cast<uint64_t>(entry.record.start);
  }
  if (!same) throw UpdateFallback(u"the archive's directory does not agree with its map");
}

std::string ReadPart(const std::u16string& path, int64_t length) {
  std::string bytes;
  localfile::ReadFile(path, length, [&](const char* data, size_t size) { bytes.append(data, size); });
  return bytes;
}

// The update itself; every reason to fall back is thrown as UpdateFallback.
void Update(net::FtpClient& client, const std::u16string& remoteFolder,
            const release::ListedFile& archive, const std::u16string& installedFolder,
            const release::ReleaseCheck& check, const std::u16string& workFolder,
            const UpdateProgress& progress, UpdateResult& result) {
  // Needs no transfer, so it comes before the map is fetched.
  if (!port::DirectoryExists(installedFolder))
    throw UpdateFallback(u"nothing of the archive is installed yet");
  const ArchiveMap map = FetchMap(client, archive, check, result);
  // Filled in early so that a later fallback can still report the archive's size.
  result.bytesOfArchive = map.archiveSize;
  result.entries = static_cast<int>(map.entries.size());
  const util::RemoteStamp stamp = util::StampOf(client, archive.name);
  // The map's ranges are offsets into an archive of this size; in a file of another size they
  // would mean nothing.
  if (stamp.size != map.archiveSize)
    throw UpdateFallback(u"the archive on the server is not the one its map describes");
  // Asked before the fetcher is made, so a folder without the archive's files costs no more than
  // the map.
  if (!AnyInstalled(map, installedFolder))
    throw UpdateFallback(u"none of the archive's files is installed");

  RangeFetcher fetcher(client, remoteFolder, archive.name, stamp, workFolder);
  struct Received {  // the fetcher's bytes count whatever way the update ends
    RangeFetcher& fetcher;
    UpdateResult& result;
    // Declared after the fetcher, so it is destroyed first and can still ask it. The received
    // bytes are added, because bytesFetched already holds the map's size.
    ~Received() {
      result.bytesFetched += fetcher.BytesReceived();
      result.bytesResumed = fetcher.BytesResumed();
    }
  } received{fetcher, result};

  // One range is asked for, so the first part is the directory. The lambda returns it by value, a
  // copy that outlives the temporary list.
  const std::u16string directory_part = [&] {
    TransferClock clock(result);
    return fetcher.Fetch({map.directory}, false).front();
  }();
  // Must stay alive until the local archive is written: the stored names in the directory are
  // views into it, and WriteLocalArchive takes the bytes too.
  const std::string directory_bytes = ReadPart(directory_part, map.directory.Length());
  if (release::Sha256Of(directory_bytes) != map.directoryDigest)
    throw UpdateFallback(u"the fetched directory fails its check against the map");
  // The start is passed along so that the end record's own offset can be compared with the map's.
  CentralDirectoryResult directory = ReadCentralDirectory(directory_bytes, map.directory.start);
  if (!directory.directory) throw UpdateFallback(directory.problem);
  ArchiveListing listing;
  try {
    // The same directory is read a second time, through a stream given the archive's full size and
    // the directory's bytes. This gives the listing PlanUpdate works on, while
    // ReadCentralDirectory gave the positions needed for copying records.
    DirectoryOnlyStream stream(map.archiveSize, directory_bytes);
    listing = ListArchive(stream);
  } catch (const Error& e) {
    // FetchChanged catches UpdateFallback, so an Error from the listing is turned into one here;
    // the same is done for the plan below.
    throw UpdateFallback(e.Message());
  }
  RequireAgreement(map, *directory.directory, listing);

  UpdatePlan plan;
  try {
    // The limit is half the archive in whole bytes: 500 for an archive of 1001.
    plan = PlanUpdate(map, listing, installedFolder, map.archiveSize / 2);
  } catch (const Error& e) {
    throw UpdateFallback(e.Message());
  }
  // Tested before the list of changed entries is used, as a plan that stopped at the limit does
  // not hold them all.
  if (!plan.complete)
    throw UpdateFallback(u"the changed entries hold more than half of the archive's " +
                         Number(map.archiveSize) + u" bytes");

  std::vector<ByteRange> records;
  for (size_t index : plan.changed) records.push_back(map.entries[index].record);
  const std::vector<ByteRange> ranges = JoinedRanges(records, kSmallGap);
  int64_t to_fetch = 0;
  // Sums the joined ranges, not the records, so bytes between joined records count. If [100, 171)
  // and [180, 200) become [100, 200), that is 100 bytes rather than 91.
  for (const ByteRange& r : ranges) to_fetch += r.Length();
  const int changed = static_cast<int>(plan.changed.size());
  // The callback may be unset. It is called before the transfer, so the caller learns the amount
  // in advance.
  if (progress.planned) progress.planned(changed, to_fetch, ChangedFilesStatus(changed));
  const std::vector<std::u16string> parts = [&] {
    TransferClock clock(result);
    return fetcher.Fetch(ranges, true);
  }();

  std::vector<HeldRange> held;
  // Pairs by position, which relies on Fetch returning one part per range in the order asked.
  for (size_t i = 0; i < ranges.size(); ++i) held.push_back({ranges[i], parts[i]});
  const std::u16string local = localfile::PathInFolder(workFolder, archive.name + kChangedArchiveSuffix);
  WriteLocalArchive(local, map, plan.changed, held, directory_bytes, *directory.directory);

  // Set after the local archive is written, so a result marked as used has an archive to go with
  // it.
  result.used = true;
  result.localArchivePath = local;
  result.changedCount = changed;
  result.identicalFiles = std::move(plan.identicalFiles);
}

}  // namespace

UpdateResult FetchChanged(net::FtpClient& client, const std::u16string& remoteFolder,
                          const release::ListedFile& archive, const std::u16string& installedFolder,
                          const release::ReleaseCheck& releaseCheck,
                          const std::u16string& workFolder, const UpdateProgress& progress) {
  const auto start = Clock::now();
  UpdateResult result;
  try {
    // Exceptions other than UpdateFallback go on to the caller, and the removal of the parts below
    // is not reached then.
    Update(client, remoteFolder, archive, installedFolder, releaseCheck, workFolder, progress,
           result);
  } catch (const UpdateFallback& fallback) {
    // Starts from a fresh result so that no half-filled field survives a fallback; what was spent
    // and the archive's size are carried over. Those figures are final by now, since the
    // destructors in Update ran before this handler.
    UpdateResult whole;
    whole.fallbackReason = fallback.Message();
    whole.bytesFetched = result.bytesFetched;
    whole.bytesOfArchive = result.bytesOfArchive;
    whole.transferSeconds = result.transferSeconds;
    result = std::move(whole);
  }
  // The ranges are in the local archive now, or of no use: the whole archive follows.
  RangeFetcher::RemoveParts(workFolder, archive.name);
  // Covers the whole attempt with planning and writing, unlike transferSeconds, which adds up the
  // transfers.
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

std::u16string ChangedFilesStatus(int changed) {
  return u"변경된 파일 " + Number(changed) + u"개 받는 중";
}

std::u16string UpdateLogLine(const std::u16string& archiveName, const UpdateResult& result,
                             double bytesPerSecond) {
  if (!result.used)
    return u"update of " + archiveName + u" not possible (" + Number(result.bytesFetched) +
           u" bytes fetched for it): " + result.fallbackReason + u"; the whole archive is downloaded";
  // The caller's rate wins if it is positive; otherwise the update's own transfers give one, and
  // without a measured time it is 0. For example, 2,000,000 bytes in 4 s make 500,000 bytes per
  // second.
  const double rate = bytesPerSecond > 0 ? bytesPerSecond
                      : result.transferSeconds > 0
                          ? static_cast<double>(result.bytesFetched) / result.transferSeconds
                          : 0;
  // Estimates a full download: 50,000,000 bytes at 500,000 per second take 100 s, so an update
  // that took 10 s saved 90 s. A rate of 0 gives 0 instead of a division by zero.
  const double whole = rate > 0 ? static_cast<double>(result.bytesOfArchive) / rate : 0;
  const double share = result.bytesOfArchive > 0 ? 100.0 * static_cast<double>(result.bytesFetched) /
                                                       static_cast<double>(result.bytesOfArchive)
                                                 : 0;
  char figures[200];
  // The saving is held at 0 when the update took longer than the estimate. snprintf cuts the text
  // at the buffer's size rather than writing past it.
  std::snprintf(figures, sizeof figures,
                " bytes fetched (%.2f %%) in %.2f s; %.1f s saved against a whole download at "
                "%.1f KiB/s",
                share, result.seconds, whole > result.seconds ? whole - result.seconds : 0.0,
                rate / 1024.0);
  std::u16string line = u"update of " + archiveName + u": " + Number(result.changedCount) +
                        u" of " + Number(result.entries) + u" entries changed, " +
                        Number(result.bytesFetched) + u" of " + Number(result.bytesOfArchive) +
                        U16(figures);
  if (result.bytesResumed > 0)
    line += u", " + Number(result.bytesResumed) + u" bytes from an earlier attempt";
  return line;
}

}  // namespace zorn::update
