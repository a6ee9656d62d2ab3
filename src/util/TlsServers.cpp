// The servers seen with TLS, in the registry.
#include "util/TlsServers.h"

#include <string>

#include "base/Error.h"
#include "base/utf.h"
#include "deploy/DeployPort.h"
#include "settings/CM_GVar.h"
#include "util/Stores.h"

namespace zorn::util {
namespace {

constexpr char16_t kSeen[] = u"seen";

std::u16string Key() { return gs_RegKey + u"\\TlsServers"; }

// "host:port", the host's ASCII letters in lower case (a name and its capitals are one host).
std::u16string ValueName(const std::u16string& host, uint16_t port) {
  std::u16string name = host;
  for (char16_t& c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return name + u":" + U16(std::to_string(port));
}

bool SeenIn(bool localMachine, const std::u16string& name) {
  try {
    return ReadRegString(name, u"", u"", localMachine, Key()) == kSeen;
  } catch (const Error&) {
    return false;  // a value of another type is no record
  }
}

}  // namespace

zorn::TlsServersRecord TlsServersInRegistry() {
  zorn::TlsServersRecord record;
  record.seenBefore = [](const std::u16string& host, uint16_t port) {
    const std::u16string name = ValueName(host, port);
    return SeenIn(true, name) || SeenIn(false, name);
  };
  record.seenNow = [](const std::u16string& host, uint16_t port) {
    const std::u16string name = ValueName(host, port);
    const bool machine = deploy::port::ReadSystemFacts().elevated;
    if (SeenIn(machine, name)) return;
    try {
      WriteRegString(name, kSeen, Key(), machine);
    } catch (const Error&) {
    }
  };
  return record;
}

}  // namespace zorn::util
