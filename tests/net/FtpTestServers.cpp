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

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempFolder::TempFolder() {
  std::random_device random;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("zorn-ftp-test-" + std::to_string(random()) + "-" + std::to_string(stamp % 1000000));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zorn::test
