// Where the tests find the demo customer-information service that the ctest fixture
// "custinfo" starts (tools/custinfo/fixture.sh), and the test proxies in front of it
// (tools/proxy/fixture.sh): ZORN_CUSTINFO_DIR names its folder.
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

// The port of a test proxy in front of the service ("plain", "basic", "windows": see
// tools/proxy/fixture.sh); 0 when it is not running.
inline int TestProxyPort(const char* name) {
  std::ifstream in(CustInfoDir() / "proxies" / name / "port");
  int port = 0;
  return in >> port ? port : 0;
}

// The lines a test proxy wrote for the requests it received.
inline std::string TestProxyRequests(const char* name) {
  std::ifstream in(CustInfoDir() / "proxies" / name / "requests.log", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The JSON lines the service wrote for the requests it received.
inline std::string CustInfoRequests() {
  std::ifstream in(CustInfoDir() / "requests.log", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zorn::test
