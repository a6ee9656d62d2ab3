// Replies of an FTP server: the three-digit code and its lines, and the reader that
// assembles them, multi-line replies included, from the bytes of the control connection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorn::net {

struct FtpReply {
  int code = 0;
  std::vector<std::string> lines;  // as received, without the line ends

  bool IsPreliminary() const { return code / 100 == 1; }
  bool IsPositive() const { return code / 100 == 2; }
  bool IsIntermediate() const { return code / 100 == 3; }
  // The server's words: the lines without their "123-" or "123 " prefix, joined by CR LF.
  std::string Text() const;
};

// Collects bytes and hands out complete replies. A multi-line reply starts with "123-" and
// ends with a line that starts with the same code and a blank ("123 "); lines between
// are kept as they are. Lines end with CR LF or a bare LF.
class FtpReplyReader {
 public:
  void Feed(std::string_view bytes);

  // The next complete reply, if the bytes so far hold one. Throws zorn::Error when the
  // server sends something that is not a reply, a line over 8 KiB or a reply over 1 MiB.
  std::optional<FtpReply> Next();

  // Whether nothing is kept beyond the replies handed out: before TLS starts, bytes that
  // came after the server's 234 would otherwise be taken as if they had come protected.
  bool Drained() const { return buffer_.empty() && pending_.lines.empty(); }

 private:
  std::optional<std::string> NextLine();

  std::string buffer_;
  FtpReply pending_;  // a multi-line reply still open
  size_t pendingBytes_ = 0;  // its lines' bytes, line breaks counted
};

}  // namespace zorn::net
