// This process's access token and the user it names, for the decisions that depend on who
// runs the installer (an elevated administrator, SYSTEM, a user).
#pragma once

#include <algorithm>
#include <vector>

#include "sys/win.h"

namespace zorn::sys {

// This process's token, opened for queries; empty when it cannot be opened.
inline unique_handle ThisProcessToken() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  return unique_handle(token);
}

// The SID of a token's user, as bytes (to compare two tokens' users); empty when unknown.
inline std::vector<BYTE> TokenUserSid(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

// Whether a token's user is SYSTEM (a start-up script, a deployment service).
inline bool IsLocalSystem(HANDLE token) {
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  return ::GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
         ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, WinLocalSystemSid);
}

// Whether a SID (as bytes) is the one of TokenUserSid.
inline bool SameSid(PSID sid, const std::vector<BYTE>& bytes) {
  return !bytes.empty() && ::GetLengthSid(sid) == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), static_cast<const BYTE*>(sid));
}

}  // namespace zorn::sys
