// The owner of a WinHTTP handle (session, connection, request). Windows only.
#pragma once

#include "sys/win.h"

#include <winhttp.h>  // after sys/win.h, which brings in <windows.h>

namespace zorn::net {

inline void CloseInternetHandle(HINTERNET h) { ::WinHttpCloseHandle(h); }
using unique_hinternet = sys::unique_any<sys::null_traits<HINTERNET, CloseInternetHandle>>;

}  // namespace zorn::net
