// libFuzzer target: bytes of an FTP control connection, fed to the reply reader in pieces
// of varying size, and every reply's text read the way the client reads it (PASV and EPSV
// ports, SIZE figures, MDTM times, the size a transfer's opening reply announces); the same
// bytes as a directory listing, as a command argument, and as the release files a server
// serves (the digest list, the DER signature).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/utf.h"
#include "net/FtpParse.h"
#include "net/FtpReply.h"
#include "release/ReleaseFormats.h"

using namespace zorn::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FtpReplyReader reader;
  try {
    // The first byte chooses the piece size, as a network would cut the stream.
    const size_t piece = size ? (data[0] % 17) + 1 : 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      reader.Feed(bytes.substr(at, piece));
      while (auto reply = reader.Next()) {
        if (reply->code < 100 || reply->code > 999) __builtin_trap();
        const std::string text = reply->Text();
        (void)ParsePasvReply(text);
        (void)ParseEpsvReply(text);
        if (auto n = ParseSizeReply(text); n && *n < 0) __builtin_trap();
        if (auto n = ParseTransferSize(text); n && *n < 0) __builtin_trap();
        if (auto t = ParseModifiedReply(text); t && t->size() < 14) __builtin_trap();
      }
    }
  } catch (const zorn::Error&) {
    // What is not a reply is refused; the client closes the connection.
  }
  for (const auto& line : SplitListing(bytes)) {
    if (line.empty()) __builtin_trap();
  }
  const std::u16string argument = zorn::Utf8ToUtf16(bytes);
  if (IsSafeArgument(argument) && argument.find_first_of(u"\r\n") != std::u16string::npos)
    __builtin_trap();
  if (auto e = ParsePasvReply(bytes)) (void)PortArgument(*e);
  const auto list = zorn::release::ParseDigestList(bytes);
  if (list.list.has_value() == !list.error.empty()) __builtin_trap();
  (void)zorn::release::ParseDerSignature(bytes);
  return 0;
}
