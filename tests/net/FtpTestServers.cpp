// Shared helpers of the FTP tests.
#include "FtpTestServers.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/utf.h"

namespace zorn::test {

uint16_t FtpServerPort(std::string_view kind) {
  const char* servers = std::getenv("ZORN_FTP_TEST_SERVERS");
  if (servers == nullptr)
    throw std::runtime_error(
        "ZORN_FTP_TEST_SERVERS is not set: run through tests/net/with-ftp-servers");
  std::istringstream in(servers);
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == kind)
      return static_cast<uint16_t>(std::stoi(item.substr(eq + 1)));
  }
  throw std::runtime_error("no FTP test server of kind " + std::string(kind));
}

std::u16string FtpServerPortText(std::string_view kind) {
  return U16(std::to_string(FtpServerPort(kind)));
}

std::string PatternBytes(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    const size_t j = i % 65536;
    data[i] = static_cast<char>((j * 131 + (j >> 8)) & 0xFF);
  }
  return data;
}

}  // namespace zorn::test
