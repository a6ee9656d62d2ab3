// Fetching byte ranges of a remote archive, each with REST at its start and a transfer
// stopped after its length (FtpClient::GetRange), into a part of its own in a work folder:
// "<archive>.<start>-<end>.part" with its origin (util/PartFile.h). A cut link is made again
// and the range goes on where it stopped; a stop or a lost connection keeps the parts, and a
// later fetch of the same remote archive (the same size and time on the server) continues
// them, as a whole download continues its part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Error.h"
#include "net/FtpClient.h"
#include "update/ArchiveMap.h"
#include "util/PartFile.h"
#include "util/SavedEvents.h"

namespace zorn::update {

// Why the update cannot go on and the whole archive is to be downloaded instead.
class UpdateFallback : public Error {
 public:
  using Error::Error;
};

// Ranges in order of their starts, those that overlap or lie closer than `gap` bytes joined.
std::vector<ByteRange> JoinedRanges(std::vector<ByteRange> ranges, int64_t gap);

class RangeFetcher {
 public:
  // The client is connected and in `folder`; `stamp` is what the server told of the archive.
  RangeFetcher(net::FtpClient& client, std::u16string folder, std::u16string archive,
               util::RemoteStamp stamp, std::u16string workFolder);

  // Fetches every range into its part (or finds it held by an earlier fetch) and gives the
  // parts' paths, in the ranges' order. With `shown` the ranges are one piece of work for
  // the client's listeners (one begin, work counts of the bytes held over all of them, one
  // end); otherwise they hear nothing. Throws UpdateFallback when the server refuses REST or
  // the archive changes on the server meanwhile; zorn::AbortError at a stop; the client's
  // error when the link is lost for good.
  std::vector<std::u16string> Fetch(const std::vector<ByteRange>& ranges, bool shown);

  // The bytes that came over the data connections, and those that earlier fetches held.
  int64_t BytesReceived() const { return received_; }
  int64_t BytesResumed() const { return resumed_; }

  // The part of a range: its path in the work folder.
  std::u16string PartPath(const ByteRange& range) const;
  // Removes every range part of the archive in the work folder; errors are ignored.
  static void RemoveParts(const std::u16string& workFolder, const std::u16string& archive) noexcept;

 private:
  void FetchOne(const ByteRange& range, int64_t before, util::SavedEvents& events);

  net::FtpClient& client_;
  std::u16string folder_;
  std::u16string archive_;
  util::RemoteStamp stamp_;
  std::u16string workFolder_;
  int64_t received_ = 0;
  int64_t resumed_ = 0;
};

}  // namespace zorn::update
