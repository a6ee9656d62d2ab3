// Shared helpers of the FTP tests.
#include "FtpTestServers.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/utf.h"

namespace zorn::test {

// Finds the running test servers through environment variables and reads the files they share with
// the tests. Ports come from one variable, folder and log from two others through ServerPath, and
// the log and key readers build on those paths. Nothing is cached, so each call sees the
// environment and the files as they are then. A variable that is not set ends in an exception that
// names it.
uint16_t FtpServerPort(std::string_view kind) {
  const char* servers = std::getenv("ZORN_FTP_TEST_SERVERS");
  if (servers == nullptr)
    throw std::runtime_error(
        "ZORN_FTP_TEST_SERVERS is not set: run through tests/net/with-ftp-servers");
  std::istringstream in(servers);
  std::string item;
  while (in >> item) {
    // Entries look like kind=port with blanks between them: from "plain=2121 silent=2122", asking
    // for silent compares the six characters before "=" and converts the rest to 2122.
    const size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == kind)
      return static_cast<uint16_t>(std::stoi(item.substr(eq + 1)));
  }
  throw std::runtime_error("no FTP test server of kind " + std::string(kind));
}

std::u16string FtpServerPortText(std::string_view kind) {
  return U16(std::to_string(FtpServerPort(kind)));
}

namespace {

// A path that with-ftp-servers passed in the variable, as the test program's file functions
// take it.
std::filesystem::path ServerPath(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr)
    throw std::runtime_error(std::string(variable) + " is not set: run through tests/net/with-ftp-servers");
#ifdef _WIN32
  // Wine shows the Unix root as drive Z:.
  std::string shown = std::string("Z:") + path;
  for (char& c : shown)
    if (c == '/') c = '\\';
  return std::filesystem::path(shown);
#else
  return std::filesystem::path(path);
#endif
}

}  // namespace

std::filesystem::path FtpServerRoot() { return ServerPath("ZORN_FTP_TEST_ROOT"); }

std::filesystem::path FtpTransferLog() { return ServerPath("ZORN_FTP_TEST_LOG"); }

std::string FtpServerLog() {
  std::ifstream in(FtpTransferLog(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string FtpReleaseKey() {
  std::ifstream in(FtpServerRoot() / "release-key.txt");
  // Reading by word leaves out the line end; a file that cannot be opened also leaves the key
  // empty.
  std::string key;
  in >> key;
  if (key.empty()) throw std::runtime_error("the test servers wrote no release key");
  return U16(key);
}

std::string PatternBytes(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // The pattern repeats every 65536 bytes. Adding j >> 8 shifts each block of 256, which would
    // otherwise all be alike: byte 0 is 0, byte 256 is 1.
    const size_t j = i % 65536;
    data[i] = static_cast<char>((j * 131 + (j >> 8)) & 0xFF);
  }
  return data;
}

}  // namespace zorn::test
