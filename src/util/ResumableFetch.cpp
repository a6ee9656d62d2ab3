// The resuming download.
#include "util/ResumableFetch.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "base/Error.h"
#include "base/utf.h"
#include "util/PartFile.h"
#include "util/SavedEvents.h"

namespace zorn::util {
namespace {

using net::FtpClient;

// Failures after which the transfer may go on over a new or the same connection.
bool IsConnectionLoss(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const net::TransferCutError&) {
    return true;
  } catch (const net::SocketError&) {
    return true;  // reset, closed, timed out
  } catch (const net::FtpReplyError& e) {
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

}  // namespace

RemoteStamp StampOf(FtpClient& client, const std::u16string& name) {
  RemoteStamp stamp;
  stamp.size = client.Size(name);
  stamp.modified = client.Modified(name);
  return stamp;
}

FetchFigures FetchResumable(FtpClient& client, const std::u16string& folder,
                            const std::u16string& name, const std::u16string& target,
                            const release::ReleaseCheck& check, const RemoteStamp* known) {
  check.RequireListed(name);
  PartFile part(target);
  RemoteStamp stamp = known ? *known : StampOf(client, name);
  SavedEvents events(client);
  FetchFigures figures;
  try {
    figures.resumedFrom = part.Continuable(stamp);
    part.Open(figures.resumedFrom, stamp);
    events.BeginOneWork();
    bool rest_refused = false;
    // Progress is the part growing past the most it has held in this download: an attempt
    // that starts over from 0 (no REST, a changed or unstamped file) and is cut again before
    // it gets further brings nothing, however many bytes it received, so a server that keeps
    // dropping such transfers ends the download in a bounded number of attempts.
    int64_t most_held = figures.resumedFrom;
    int fruitless = 0;
    bool resuming = false;  // a later attempt: the connection and the file are checked first
    for (;;) {
      int64_t received = 0;
      try {
        if (resuming) {
          if (fruitless > 1) std::this_thread::sleep_for(std::chrono::seconds(fruitless - 1));
          if (!client.Alive()) client.Reconnect();
          client.ChangeDir(folder);
          const RemoteStamp now = StampOf(client, name);
          if (rest_refused || !now.Known() || now != stamp) {
            stamp = now;
            part.Open(0, stamp);  // the file changed, or cannot be continued: start over
            figures.resumedFrom = 0;
          }
          events.RestoreStatus();
        }
        const int64_t offset = part.Held();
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
        throw;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        events.RestoreStatus();
        if (part.Held() > 0 && received == 0 && !rest_refused && IsRestRefused(error)) {
          rest_refused = true;  // no REST here: this and every later attempt start over
          part.Open(0, stamp);
          figures.resumedFrom = 0;
          continue;
        }
        if (!IsConnectionLoss(error)) throw;
        fruitless = part.Held() > most_held ? 0 : fruitless + 1;
        most_held = std::max(most_held, part.Held());
        if (fruitless >= kFruitlessAttempts) throw;
        events.Work(part.Held());
        events.StatusAs(u"재연결 중 (" + U16(std::to_string(fruitless + 1)) + u")");
        resuming = true;
      }
    }
    const release::Digest digest = part.Close();
    check.CheckDigest(name, digest);
    part.Commit(digest);
    figures.oldAside = part.OldAside();
  } catch (const AbortError&) {
    part.Resumable() ? part.Keep() : part.Discard();
    events.EndOneWork();
    throw;
  } catch (...) {
    part.Resumable() && IsConnectionLoss(std::current_exception()) ? part.Keep() : part.Discard();
    events.EndOneWork();
    throw;
  }
  events.EndOneWork();
  return figures;
}

}  // namespace zorn::util
