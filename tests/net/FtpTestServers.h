// What the FTP tests share: the ports of the test servers that tests/net/with-ftp-servers
// started (tests/net/ftp_test_server.py), the servers' files, and a temporary folder.
#pragma once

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

// The content of the servers' pattern files (binary.bin, size1000.bin, big.bin, ...).
std::string PatternBytes(size_t size);

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view data);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }
  // A path inside the folder, in the form the routines take.
  std::u16string Inside(const std::filesystem::path& relative) const {
    return (path_ / relative).u16string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zorn::test
