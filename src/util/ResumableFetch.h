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

// Downloads `name` from the client's working folder `folder` (connected, there already) to
// `target`. For the client's listeners the attempts are one piece of work: one work begin,
// work counts of the bytes held (continuing where the last attempt stopped), one work end;
// while it connects again the status text is "재연결 중 (N)", N counting the attempts in a
// row without progress. Throws zorn::Error, or zorn::AbortError at a stop. A stop or a
// lost connection keeps the part for a later download; every other failure removes it.
// `known`, when given, is the file's stamp as the caller asked it of the server just before
// (it is not asked again for the first attempt).
FetchFigures FetchResumable(net::FtpClient& client, const std::u16string& folder,
                            const std::u16string& name, const std::u16string& target,
                            const release::ReleaseCheck& check,
                            const RemoteStamp* known = nullptr);

// The size and time the server tells for a file of the client's working folder.
RemoteStamp StampOf(net::FtpClient& client, const std::u16string& name);

}  // namespace zorn::util
