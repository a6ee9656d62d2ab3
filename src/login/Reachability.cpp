// The file-server reachability pass.
#include "login/Reachability.h"

#include <climits>

#include "base/utf.h"
#include "net/probe/TcpProbe.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"

namespace zorn::login {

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

int PortOfText(std::u16string_view text) {
  constexpr int kDefaultFtpPort = 21;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return kDefaultFtpPort;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return kDefaultFtpPort;
    value = value * 10 + (text[i] - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) return kDefaultFtpPort;
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return kDefaultFtpPort;
  return static_cast<int>(value);
}

bool EchoTest(const std::u16string& address, int port, const LogWriter& writeLog,
              std::chrono::milliseconds timeout) {
  const auto wrapped = static_cast<uint16_t>(port);
  const net::ProbeResult result = net::ProbeTcp(address, wrapped, timeout);
  if (!result.connected)
    writeLog(u"테스트 실패 IP Address : " + address + u":" + U16(std::to_string(wrapped)) +
             result.error);
  return result.connected;
}

SitePass CheckSite(std::u16string_view portText, bool internalSelected, const SiteCheckEnv& env) {
  SitePass pass;
  std::u16string address = internalSelected ? gs_FtpInIp : gs_FtpOutIp;
  pass.innerCorp = env.readSite() == kHeadOffice;
  const int port = PortOfText(portText);
  pass.reachable = env.echoTest(address, port);
  if (!pass.reachable) {
    env.writeLog(u"연결실패 : " + address);
    address = DottedPrefix(gs_FtpInIp) == DottedPrefix(gs_LocalIp) ? gs_FtpInIp : gs_FtpOutIp;
    pass.reachable = env.echoTest(address, port);
    if (!pass.reachable) env.writeLog(u"연결실패 : " + address);
  }
  gs_FtpServer = address;
  return pass;
}

}  // namespace zorn::login
