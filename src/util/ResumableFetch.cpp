// The resuming download.
#include "util/ResumableFetch.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "base/Error.h"
#include "base/utf.h"

namespace zorn::util {

using net::FtpClient;

// Rethrows the error to sort it by type, so the pointer must not be null.
bool IsConnectionLoss(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const net::TransferCutError&) {
    return true;
  } catch (const net::SocketError&) {
    return true;  // reset, closed, timed out
  } catch (const net::FtpReplyError& e) {
    // Integer division keeps the first digit: 426 gives 4 and is retried, 550 gives 5 and is not.
    return e.Code() / 100 == 4;  // 421, 425, 426, 450, 451: transient by definition
  } catch (...) {
    return false;
  }
}

bool IsRestRefused(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const net::FtpReplyError& e) {
    return e.Code() == 500 || e.Code() == 501 || e.Code() == 502 || e.Code() == 504;
  } catch (...) {
    return false;
  }
}

void KeepOrDiscard(PartFile& part, const std::exception_ptr& error) noexcept {
  bool stopped = false;
  try {
    std::rethrow_exception(error);
  } catch (const AbortError&) {
    stopped = true;
  } catch (...) {
  }
  part.Resumable() && (stopped || IsConnectionLoss(error)) ? part.Keep() : part.Discard();
}

bool TransferAttempts::PrepareAttempt() {
  if (!resuming_) return false;
  // The first retry goes at once and a second fruitless one waits one second; Failed gives up at
  // three, so the wait grows no longer.
  if (fruitless_ > 1) std::this_thread::sleep_for(std::chrono::seconds(fruitless_ - 1));
  if (!client_.Alive()) client_.Reconnect();
  // A new connection does not remember the folder, and the file is asked for by its bare name.
  client_.ChangeDir(folder_);
  return true;
}

void TransferAttempts::Failed(const std::exception_ptr& error, int64_t held) {
  if (!IsConnectionLoss(error)) std::rethrow_exception(error);
  // With 500 as the most held, a cut at 300 or at 500 is fruitless, while one at 700 sets the
  // count back to 0.
  fruitless_ = held > most_held_ ? 0 : fruitless_ + 1;
  most_held_ = std::max(most_held_, held);
  if (fruitless_ >= kFruitlessAttempts) std::rethrow_exception(error);
  events_.Work(held);
  events_.StatusAs(u"재연결 중 (" + U16(std::to_string(fruitless_ + 1)) + u")");
  resuming_ = true;
}

RemoteStamp StampOf(FtpClient& client, const std::u16string& name) {
  RemoteStamp stamp;
  stamp.size = client.Size(name);
  stamp.modified = client.Modified(name);
  return stamp;
}

FetchFigures FetchResumable(FtpClient& client, const std::u16string& folder,
                            const release::ListedFile& file, const std::u16string& target,
                            const RemoteStamp* known) {
  file.RequireListed();
  const std::u16string& name = file.name;
  PartFile part(target);
  // Asked before the try block: a failure here leaves an earlier part untouched, since nothing has
  // opened it yet.
  RemoteStamp stamp = known ? *known : StampOf(client, name);
  SavedEvents events(client);
  FetchFigures figures;
  try {
    figures.resumedFrom = part.Continuable(stamp);
    part.Open(figures.resumedFrom, stamp);
    events.BeginOneWork();
    bool rest_refused = false;
    TransferAttempts attempts(client, folder, events, figures.resumedFrom);
    for (;;) {
      int64_t received = 0;
      try {
        if (attempts.PrepareAttempt()) {
          const RemoteStamp now = StampOf(client, name);
          // After a reconnect the bytes held are continued only if the stamp is known and
          // unchanged; otherwise they could be joined to another file's tail.
          if (rest_refused || !now.Known() || now != stamp) {
            stamp = now;
            part.Open(0, stamp);  // the file changed, or cannot be continued: start over
            figures.resumedFrom = 0;
          }
          events.RestoreStatus();
        }
        const int64_t offset = part.Held();
        // A part that already holds the full size goes straight to the digest check; an empty file
        // is still fetched.
        if (offset == 0 || offset != stamp.size) {
          client.Get(
              name,
              [&](const char* data, size_t size) {
                part.Write(data, size);
                received += static_cast<int64_t>(size);
              },
              rest_refused ? 0 : offset);
        }
        break;
      } catch (const AbortError&) {
        // Must stand before the general handler, or a stop would be treated as a failed attempt.
        throw;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        events.RestoreStatus();
        // Can succeed only once, because rest_refused is set here; the restart bypasses Failed and
        // so does not count as fruitless.
        if (part.Held() > 0 && received == 0 && !rest_refused && IsRestRefused(error)) {
          rest_refused = true;  // no REST here: this and every later attempt start over
          part.Open(0, stamp);
          figures.resumedFrom = 0;
          continue;
        }
        attempts.Failed(error, part.Held());
      }
    }
    const release::Digest digest = part.Close();
    // Close first brings out any late write failure; the digest is then checked before Commit, so
    // a mismatch leaves the target alone and the part is discarded below.
    file.CheckDigest(digest);
    part.Commit(digest);
    figures.oldAside = part.OldAside();
  } catch (...) {
    KeepOrDiscard(part, std::current_exception());
    events.EndOneWork();
    throw;
  }
  events.EndOneWork();
  return figures;
}

}  // namespace zorn::util
