// The file-server reachability pass.
#include "login/Reachability.h"

#include "base/utf.h"
#include "net/probe/TcpProbe.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "util/FtpRoutines.h"

namespace zorn::login {

// Finds a file-server address that answers and leaves it in gs_FtpServer. CheckSite tries the
// address for the selected side, then one fallback chosen by comparing the DottedPrefix of the
// internal server and of this PC. The connect test, log and site value come in through
// SiteCheckEnv, so the pass itself touches no network or registry.
std::u16string DottedPrefix(std::u16string_view address) {
  std::u16string prefix;
  for (int count = 1; count <= 3; ++count) {
    const size_t dot = address.find(u'.');
    if (dot == std::u16string_view::npos) break;
    prefix += address.substr(0, dot + 1);
    address.remove_prefix(dot + 1);
  }
  return prefix;
}

bool EchoTest(const std::u16string& address, int port, const LogWriter& writeLog,
              std::chrono::milliseconds timeout) {
  // Keeps the low 16 bits: 65557 becomes 21. The log line shows this wrapped port.
  const auto wrapped = static_cast<uint16_t>(port);
  // The system resolves "" to this PC: a record without the server's address must not
  // find a local listener.
  const net::ProbeResult result = address.empty()
                                      ? net::ProbeResult{false, u"No address to connect to."}
                                      : net::ProbeTcp(address, wrapped, timeout);
  if (!result.connected)
    writeLog(u"테스트 실패 IP Address : " + address + u":" + U16(std::to_string(wrapped)) +
             result.error);
  return result.connected;
}

SitePass CheckSite(std::u16string_view portText, bool internalSelected, const SiteCheckEnv& env) {
  SitePass pass;
  std::u16string address = internalSelected ? gs_FtpInIp : gs_FtpOutIp;
  pass.innerCorp = env.readSite() == kHeadOffice;
  const int port = FtpPortFromText(std::u16string(portText));  // the port the download uses
  pass.reachable = env.echoTest(address, port);
  if (!pass.reachable) {
    env.writeLog(u"연결실패 : " + address);
    address = DottedPrefix(gs_FtpInIp) == DottedPrefix(gs_LocalIp) ? gs_FtpInIp : gs_FtpOutIp;
    pass.reachable = env.echoTest(address, port);
    if (!pass.reachable) env.writeLog(u"연결실패 : " + address);
  }
  // Set even when both tests failed, so callers must look at reachable.
  gs_FtpServer = address;
  return pass;
}

}  // namespace zorn::login
