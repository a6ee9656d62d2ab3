// Why WinHTTP refused a secure connection, in words: the error code of the failed call and
// the certificate problems that WinHTTP reported through its secure-failure notification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorn::net {

// The message for a failure of an https request, e.g. "The server's certificate was
// refused: it was not issued by a trusted authority"; nothing when `code` is not one of
// WinHTTP's secure-connection errors. `flags` are those of the notification (0 if none).
std::optional<std::u16string> SecureFailureText(uint32_t code, uint32_t flags);

}  // namespace zorn::net
