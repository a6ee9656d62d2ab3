// The file-server reachability check that follows a successful login: a one-second TCP
// connect to the chosen address, a fallback by the local network prefix, the site of use,
// and a log line for every failed test.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zorn::login {

inline constexpr std::chrono::milliseconds kEchoTimeout{1000};
inline constexpr char16_t kHeadOffice[] = u"본사";

using LogWriter = std::function<void(const std::u16string& line)>;

// The first three dot-terminated groups: "10.1.2.3" gives "10.1.2.", "a.b" gives "a.",
// a text without a dot gives "".
std::u16string DottedPrefix(std::u16string_view address);

// True when a TCP connection to the address and the port (taken modulo 65536) opens within
// the time-out; an empty address fails without a connection attempt. A failure writes
// "테스트 실패 IP Address : <address>:<port><error text>".
bool EchoTest(const std::u16string& address, int port, const LogWriter& writeLog,
              std::chrono::milliseconds timeout = kEchoTimeout);

// What one pass talks to: the connect test, the activity log and the registry's site value.
struct SiteCheckEnv {
  std::function<bool(const std::u16string& address, int port)> echoTest;
  LogWriter writeLog;
  std::function<std::u16string()> readSite;  // "사용처", "본사" when missing or empty
};

struct SitePass {
  bool reachable = false;
  bool innerCorp = false;  // the site is the head office (the window's lb_InnerCorp)
};

// One pass on the port the FTP routines read from portText (FtpPortFromText): tests
// gs_FtpInIp when internalSelected (cmb_InOut "내부"), else gs_FtpOutIp; on
// failure logs "연결실패 : <address>" and tests the fallback (gs_FtpInIp when its dotted
// prefix equals gs_LocalIp's, else gs_FtpOutIp), logging its failure the same way. Leaves the
// last address tested in gs_FtpServer.
SitePass CheckSite(std::u16string_view portText, bool internalSelected, const SiteCheckEnv& env);

}  // namespace zorn::login
