// What the FTP tests share: the ports of the test servers that tests/net/with-ftp-servers
// started (tests/net/ftp_test_server.py) and the servers' files.
#pragma once

#include "../support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorn::test {

inline constexpr char16_t kFtpUser[] = u"zorn";
inline constexpr char16_t kFtpPassword[] = u"zorn-pass";
inline constexpr char16_t kFtpInstallDir[] = u"/ftpdown/ASP/zorn_Install/";

// The port of one kind of server ("plain", "silent", ...); throws when the test program
// was not started through with-ftp-servers.
uint16_t FtpServerPort(std::string_view kind);
std::u16string FtpServerPortText(std::string_view kind);

// The servers' root folder, in the form the test program's file functions take; the install
// folder is kFtpInstallDir below it, the release-check folders are release/<name>.
std::filesystem::path FtpServerRoot();
// The servers' log (with-ftp-servers starts them with --log): one line per finished transfer,
// "RETR <path> completed=<0|1> bytes=<bytes sent> seconds=<...>"; the witness kind's commands.
std::filesystem::path FtpTransferLog();
// What the servers have logged so far.
std::string FtpServerLog();

// The release key of the signed folders, as `ReleaseKey=` takes it.
std::u16string FtpReleaseKey();

// The content of the servers' pattern files (binary.bin, size1000.bin, big.bin, ...).
std::string PatternBytes(size_t size);

}  // namespace zorn::test
