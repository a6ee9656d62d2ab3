// The range fetches of an update.
#include "update/RangeFetch.h"

#include <algorithm>

#include "base/utf.h"
#include "fs/FsSystem.h"
#include "util/LocalFile.h"
#include "util/ResumableFetch.h"

namespace zorn::update {
namespace {

std::u16string Number(int64_t value) { return U16(std::to_string(value)); }

// Whether `rest` is "<digits>-<digits>.part" or the same with ".origin": a range part's name
// after "<archive>.".
bool IsRangePartName(std::u16string_view rest) {
  // Takes the leading digits off `rest` and tells whether there were any. "4096-8192.part" becomes
  // "-8192.part", then without the hyphen "8192.part", then ".part".
  auto digits = [&rest] {
    size_t n = 0;
    while (n < rest.size() && rest[n] >= u'0' && rest[n] <= u'9') ++n;
    rest.remove_prefix(n);
    return n > 0;
  };
  if (!digits() || rest.empty() || rest[0] != u'-') return false;
  rest.remove_prefix(1);
  // The second number has to be taken off before the comparison, so digits() stands first in the
  // condition.
  return digits() && (rest == u".part" || rest == u".part.origin");
}

}  // namespace

std::vector<ByteRange> JoinedRanges(std::vector<ByteRange> ranges, int64_t gap) {
  // The loop below compares a range with the last joined one alone, which is enough once the
  // starts ascend.
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  std::vector<ByteRange> joined;
  for (const ByteRange& r : ranges) {
    // An overlap makes the difference negative and so joins as well. With a gap of 65536, 0-1000
    // and 50000-60000 become 0-60000, while a distance of exactly 65536 stays two ranges. The
    // larger end is taken because a range may lie wholly inside the one before it.
    if (!joined.empty() && r.start - joined.back().end < gap)
      joined.back().end = std::max(joined.back().end, r.end);
    else
      joined.push_back(r);
  }
  return joined;
}

RangeFetcher::RangeFetcher(net::FtpClient& client, std::u16string folder, std::u16string archive,
                           util::RemoteStamp stamp, std::u16string workFolder)
    : client_(client),
      folder_(std::move(folder)),
      archive_(std::move(archive)),
      stamp_(std::move(stamp)),
      workFolder_(std::move(workFolder)) {}

// Both ends are in the name, so a part is found again only for the very same range; other changed
// entries that shift a joined range's ends lead to a new part.
std::u16string RangeFetcher::PartPath(const ByteRange& range) const {
  return localfile::PathInFolder(
             workFolder_, archive_ + u"." + Number(range.start) + u"-" + Number(range.end)) +
         u".part";
}

void RangeFetcher::RemoveParts(const std::u16string& workFolder,
                               const std::u16string& archive) noexcept {
  try {
    const std::u16string prefix = archive + u".";
    // The prefix also fits other files named after the archive, such as the ".changed" local
    // archive, so the rest of each name is checked before the file is removed.
    for (const std::u16string& name : fs::system::FilesStartingWith(workFolder, prefix)) {
      if (IsRangePartName(std::u16string_view(name).substr(prefix.size())))
        localfile::RemoveFile(localfile::PathInFolder(workFolder, name));
    }
  } catch (const std::exception&) {  // a part left behind is removed by the next update
  }
}

std::vector<std::u16string> RangeFetcher::Fetch(const std::vector<ByteRange>& ranges, bool shown) {
  // The order of these lines matters: `events` is made after the silencing, so with `shown` false
  // it finds no listeners to tell.
  util::SavedEvents listeners(client_);
  if (!shown) listeners.Silence();
  util::SavedEvents events(client_);  // tells the listeners, when there are any
  if (shown) events.BeginOneWork();
  std::vector<std::u16string> parts;
  try {
    // Makes the counts run on over all ranges: after a first range of 1000 bytes, the second one's
    // work starts at 1000 and not at 0.
    int64_t before = 0;  // the bytes of the ranges done
    for (const ByteRange& range : ranges) {
      FetchOne(range, before, events);
      parts.push_back(PartPath(range));
      before += range.Length();
    }
  } catch (...) {
    // The end is told on a failure too, so that the listeners' begin does not stay open.
    if (shown) events.EndOneWork();
    throw;
  }
  if (shown) events.EndOneWork();
  return parts;
}

void RangeFetcher::FetchOne(const ByteRange& range, int64_t before, util::SavedEvents& events) {
  const std::u16string part_path = PartPath(range);
  util::PartFile part(part_path.substr(0, part_path.size() - 5));  // its target: without ".part"
  try {
    int64_t keep = part.Continuable(stamp_);
    // A part longer than its range cannot be the beginning of it and is started again. One of
    // exactly the range's length is kept, and the loop below then transfers nothing.
    if (keep > range.Length()) keep = 0;
    part.Open(keep, stamp_);
    // Counted once, before the attempts: bytes kept from a failed attempt of this call are already
    // in received_ and must not count as resumed.
    resumed_ += keep;
    events.Work(before + keep);
    util::TransferAttempts attempts(client_, folder_, events, before + keep);
    // Each round is one attempt. The loop ends at the break once the range is held, or by an
    // exception; when Failed returns, the next round goes on after the bytes the part holds.
    for (;;) {
      int64_t received = 0;
      try {
        if (attempts.PrepareAttempt()) {
          // The stamp is compared again before going on, since bytes of a replaced archive would
          // otherwise be appended to those of the old one.
          if (util::StampOf(client_, archive_) != stamp_)
            throw UpdateFallback(u"the archive changed on the server during the update");
          events.RestoreStatus();
        }
        // Read anew in each round, as a cut transfer may have added bytes. For the range 4096-8192
        // with 1000 bytes held, the request starts at 5096 and asks for 3096.
        const int64_t held = part.Held();
        if (held < range.Length()) {
          if (client_.OnWork) {
            // The client's count is a position in the archive and is turned into one over all
            // ranges: with 1000 bytes done before, a start of 4096 and a position of 5096, the
            // listeners hear 2000.
            client_.OnWork = [&events, before, start = range.start](net::WorkMode, int64_t at) {
              events.Work(before + at - start);
            };
          }
          client_.GetRange(archive_, range.start + held, range.Length() - held,
                           [&](const char* data, size_t size) {
                             part.Write(data, size);
                             received += static_cast<int64_t>(size);
                             received_ += static_cast<int64_t>(size);
                           });
        }
        break;
      } catch (const AbortError&) {
        // A stop and a fallback are final, so they are passed on ahead of the general handler,
        // which would count them as failed attempts.
        throw;
      } catch (const UpdateFallback&) {
        throw;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        events.RestoreStatus();
        // A refusal is believed only when this attempt brought no byte and had asked for an offset
        // above 0; a transfer from the archive's first byte does not depend on REST.
        if (received == 0 && range.start + part.Held() > 0 && util::IsRestRefused(error))
          throw UpdateFallback(u"the server does not resume transfers (REST)");
        attempts.Failed(error, before + part.Held());
      }
    }
    // The whole range stays as a part with its origin, written once its bytes are on the disk
    // (Close), so that a retry after a later stop continues after it.
    part.Close();
    part.Keep();
  } catch (...) {
    // The kind of error decides here what becomes of the part; the error itself goes on to the
    // caller either way.
    util::KeepOrDiscard(part, std::current_exception());
    throw;
  }
}

}  // namespace zorn::update
