// One download that survives a broken link: the bytes go to the target's part (PartFile.h);
// a dropped data or control connection is made again (the same server, port, user and
// passive mode) and the transfer goes on with REST at the bytes held; a part left by an
// earlier download of the same, unchanged remote file is continued. The target takes the
// file's name only when it is complete and the release check has passed.
#pragma once

#include <cstdint>
#include <string>

#include "net/FtpClient.h"
#include "release/ReleaseCheck.h"
#include "util/PartFile.h"
#include "util/SavedEvents.h"

namespace zorn::util {

// Attempts in a row that leave the part no larger than it ever was in the download (an
// attempt that started over from 0 counts only once it gets further) before it gives up.
inline constexpr int kFruitlessAttempts = 3;

// What a download did besides bringing the file, for the installation log.
struct FetchFigures {
  // The bytes of a part left by an earlier download that this one continued (0: none, or
  // the part was started over because the file changed or cannot be continued).
  int64_t resumedFrom = 0;
  // The file it replaced was in use: it waits aside, and the programs that use it take the
  // new one when they start again.
  bool oldAside = false;
};

// Downloads `file` (its name and the release check's word on it) from the client's working
// folder `folder` (connected, there already) to `target`. For the client's listeners the
// attempts are one piece of work: one work begin, work counts of the bytes held (continuing
// where the last attempt stopped), one work end; while it connects again the status text is
// "재연결 중 (N)", N counting the attempts in a row without progress. Throws zorn::Error, or
// zorn::AbortError at a stop. A stop or a lost connection keeps the part for a later
// download; every other failure removes it.
// `known`, when given, is the file's stamp as the caller asked it of the server just before
// (it is not asked again for the first attempt).
FetchFigures FetchResumable(net::FtpClient& client, const std::u16string& folder,
                            const release::ListedFile& file, const std::u16string& target,
                            const RemoteStamp* known = nullptr);

// What the server tells of a remote file of the working folder (SIZE and MDTM).
RemoteStamp StampOf(net::FtpClient& client, const std::u16string& name);

// Whether a failure lets a transfer go on over a new or the same connection: a cut transfer,
// a socket failure (reset, closed, timed out) or a transient reply (4xx).
bool IsConnectionLoss(const std::exception_ptr& error);
// Whether the failure is the server's refusal of REST (500, 501, 502, 504).
bool IsRestRefused(const std::exception_ptr& error);
// After a transfer into the part failed: a stop or a lost connection keeps a part that a later
// download can continue; any other failure removes it.
void KeepOrDiscard(PartFile& part, const std::exception_ptr& error) noexcept;

// The attempts of one transfer over a link that may break, for the caller's loop: an attempt
// that fails with a lost connection is followed by another on a connection made again (the
// same server, port, user and passive mode), in the same folder; the status says
// "재연결 중 (N)" meanwhile, N counting the attempts in a row without progress. Progress is
// the bytes held growing past the most held so far: an attempt that starts over from 0 (no
// REST, a changed file) and is cut again before it gets further brings nothing, however many
// bytes it received, so a server that keeps dropping such transfers ends the transfer in a
// bounded number of attempts.
class TransferAttempts {
 public:
  TransferAttempts(net::FtpClient& client, std::u16string folder, SavedEvents& events,
                   int64_t held_at_start)
      : client_(client), folder_(std::move(folder)), events_(events), most_held_(held_at_start) {}

  // Before an attempt: false for the first one; for a later one waits a little after
  // fruitless attempts, connects again when the server no longer answers, returns to the
  // folder and says true (the caller then checks that the remote file is still the same).
  bool PrepareAttempt();
  // After an attempt failed with `held` bytes held now (as the listeners are to see them):
  // returns when the next attempt may go on; throws the error again when it is no lost
  // connection or too many attempts in a row brought no progress.
  void Failed(const std::exception_ptr& error, int64_t held);

 private:
  net::FtpClient& client_;
  std::u16string folder_;
  SavedEvents& events_;
  int64_t most_held_;
  int fruitless_ = 0;
  bool resuming_ = false;
};

}  // namespace zorn::util
