// The FTP routines of CM_UpdateFunc over the project's FTP client.
#include "util/FtpRoutines.h"

#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/Hooks.h"
#include "base/utf.h"
#include "deploy/InstallLog.h"
#include "fs/FsPort.h"
#include "settings/CM_CVar.h"
#include "util/LocalFile.h"
#include "util/ReleaseFiles.h"
#include "util/ResumableFetch.h"

using zorn::net::FtpClient;

namespace zorn {
namespace {

TlsServersRecord& ServersRecord() {
  static TlsServersRecord record;
  return record;
}

}  // namespace

void SetTlsServersRecord(TlsServersRecord record) { ServersRecord() = std::move(record); }

// The deployment's TLS policy and the record of the servers seen with TLS.
void SetTlsRules(FtpClient& client) {
  client.Tls = cs_FtpTls;
  client.TlsSeenBefore = ServersRecord().seenBefore;
  client.TlsSeenNow = ServersRecord().seenNow;
}

uint16_t FtpPortFromText(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  if (begin < end && text[begin] == u'+') ++begin;
  if (begin == end || end - begin > 5) return 21;
  uint32_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 21;
    value = value * 10 + (text[i] - u'0');
  }
  return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 21;
}

}  // namespace zorn

namespace {

constexpr int kMaxConnectAttempts = 4;

// The message of whatever was raised; the caller is inside a catch block.
std::u16string CurrentErrorMessage() {
  try {
    throw;
  } catch (const zorn::Error& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return zorn::Utf8ToUtf16(e.what());
  } catch (...) {
    return u"Unknown error";
  }
}

// The given client, or one made for this call and dropped with own at the call's end.
FtpClient& ClientForCall(FtpClient* given, std::unique_ptr<FtpClient>& own) {
  if (given) return *given;
  own = std::make_unique<FtpClient>();
  return *own;
}

// A connected client is used as it is, whatever the arguments say, as long as the server
// still answers. A connection the server has closed (an idle time-out while the retry
// question was open) is made again the way it last worked, passive mode included, when the
// arguments name that server or none.
void ConnectIfNeeded(FtpClient& client, const std::u16string& host, const std::u16string& port,
                     const std::u16string& user, const std::u16string& password, bool passive) {
  if (client.Connected() && client.Alive()) return;
  const auto& last = client.LastLogin();
  if (last && (host.empty() || (host == last->host && zorn::FtpPortFromText(port) == last->port))) {
    client.Reconnect();
    return;
  }
  client.Host = host;
  client.Port = zorn::FtpPortFromText(port);
  client.Username = user;
  client.Password = password;
  client.Passive = passive;
  client.ReadTimeout = 3000;
  zorn::SetTlsRules(client);
  client.Connect();
}

}  // namespace

bool FtpConnect(FtpClient& client, const std::u16string& host, const std::u16string& port,
                const std::u16string& user, const std::u16string& password, bool passive,
                int& tries, std::u16string& errors) {
  return FtpConnect(client, host, zorn::FtpPortFromText(port), user, password, passive, tries,
                    errors);
}

bool FtpConnect(FtpClient& client, const std::u16string& host, uint16_t port,
                const std::u16string& user, const std::u16string& password, bool passive,
                int& tries, std::u16string& errors) {
  ++tries;
  if (tries == 1) errors.clear();
  if (tries > kMaxConnectAttempts) {
    tries = 0;
    return false;
  }
  try {
    client.Passive = passive;
    client.Host = host;
    client.Port = port;
    client.Username = user;
    client.Password = password;
    if (client.Connected()) client.Disconnect();
    client.ConnectTimeout = 1000;
    client.ReadTimeout = 10000;
    zorn::SetTlsRules(client);
    client.Connect();
    zorn::deploy::LogStep(u"file server link: " + client.ProtectionText() + u" (FtpTls=" +
                          std::u16string(zorn::net::TlsPolicyName(client.Tls)) + u")");
    return true;
  } catch (...) {
    errors +=
        u"Exception [retry " + zorn::U16(std::to_string(tries)) + u"] " + CurrentErrorMessage();
  }
  // A failed attempt normally leaves the client unconnected, and then the listing fails
  // too: the next attempt follows with the other passive mode.
  try {
    std::vector<std::u16string> scratch;
    client.List(scratch);
  } catch (...) {
    return FtpConnect(client, host, port, user, password, !passive, tries, errors);
  }
  return false;
}

double FtpTotalSize(const std::u16string& host, const std::u16string& port,
                    const std::u16string& user, const std::u16string& password,
                    const std::u16string& remote_folder, const std::vector<std::u16string>& files,
                    bool passive, bool show_errors, FtpClient* client) {
  double total = -1;
  std::unique_ptr<FtpClient> own;
  FtpClient& ftp = ClientForCall(client, own);
  try {
    ConnectIfNeeded(ftp, host, port, user, password, passive);
    ftp.ChangeDir(remote_folder);
    for (const auto& name : files) total += static_cast<double>(ftp.Size(name));
  } catch (...) {
    if (show_errors) zorn::ShowPlainMessage(CurrentErrorMessage());
  }
  return total;
}

bool FtpFetchFile(const std::u16string& host, const std::u16string& port,
                  const std::u16string& user, const std::u16string& password,
                  const std::u16string& remote_folder, const std::u16string& remote_file,
                  const std::u16string& local_path, bool passive, bool show_errors,
                  FtpClient* client, zorn::util::FetchFigures* figures,
                  const zorn::release::ReleaseCheck* check) {
  namespace lf = zorn::localfile;
  std::unique_ptr<FtpClient> own;
  FtpClient& ftp = ClientForCall(client, own);
  try {
    // The local file is not deleted first: it is replaced only by a complete, checked download.
    ConnectIfNeeded(ftp, host, port, user, password, passive);
    zorn::fs::MakeFolders(lf::FolderOf(local_path));
    ftp.ChangeDir(remote_folder);
    std::optional<zorn::release::ReleaseCheck> fetched;
    if (!check) check = &fetched.emplace(zorn::util::FetchReleaseCheck(ftp, cs_ReleaseKey));
    const auto done =
        zorn::util::FetchResumable(ftp, remote_folder, check->Listing(remote_file), local_path);
    if (figures) *figures = done;
    return lf::FileExists(local_path);
  } catch (...) {
    // The part of a stopped or cut download stays for the next attempt to continue.
    if (show_errors) zorn::ShowPlainMessage(CurrentErrorMessage());
    return false;
  }
}
