// Where the tests find the demo customer-information service that the ctest fixture
// "custinfo" starts (tools/custinfo/fixture.sh): ZORN_CUSTINFO_DIR names its folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf.h"

namespace zorn::test {

// The folder with the service's port and requests.log; empty when the fixture is not there.
inline std::filesystem::path CustInfoDir() {
  const char* dir = std::getenv("ZORN_CUSTINFO_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// "http://127.0.0.1:<port>", or empty when the service is not running.
inline std::u16string CustInfoBase() {
  const auto dir = CustInfoDir();
  if (dir.empty()) return {};
  std::ifstream in(dir / "port");
  int port = 0;
  if (!(in >> port)) return {};
  return U16("http://127.0.0.1:" + std::to_string(port));
}

// The JSON lines the service wrote for the requests it received.
inline std::string CustInfoRequests() {
  std::ifstream in(CustInfoDir() / "requests.log", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zorn::test
