// What the hosts of a run share.
#include "run/RunHost.h"

#include "base/Error.h"

namespace zorn::run {

void StopTransfersOnRequest(net::FtpClient& client, RunHost& host) {
  client.OnWork = [&client, &host](net::WorkMode, int64_t) {
    if (host.StopRequested()) {
      client.Abort();
      throw AbortError();
    }
  };
}

}  // namespace zorn::run
