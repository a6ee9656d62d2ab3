// The arithmetic of the window's transfer display: where a progress bar keeps a position
// (BarPosition.h), and the status line's "다운로드 (x.xxKb/y.yyKb)" text.
#pragma once

#include <string>

#include "net/FtpClient.h"
#include "util/BarPosition.h"

namespace zorn {

// "다운로드 (%.2fKb/%.2fKb)" when reading, "업로드 (%.2fKb/%.2fKb)" when writing, with
// position / 1024 and maximum / 1024.
std::u16string TransferStatusText(net::WorkMode mode, double position, double maximum);

}  // namespace zorn
