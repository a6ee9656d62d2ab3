// The record of the file servers that completed TLS with a trusted certificate, kept in the
// registry under the suite's key ("TlsServers", one value "host:port" each): machine-wide
// (HKEY_LOCAL_MACHINE) when the run is elevated, the user's otherwise; a server either names
// counts as seen. Windows only.
#pragma once

#include "util/FtpRoutines.h"

namespace zorn::util {

// The record as the FTP routines take it (zorn::SetTlsServersRecord). A record that cannot
// be written is passed over: the server is then asked again next time.
zorn::TlsServersRecord TlsServersInRegistry();

}  // namespace zorn::util
