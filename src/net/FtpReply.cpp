// Reply assembly for the FTP control connection.
#include "net/FtpReply.h"

#include <utility>

#include "base/Error.h"
#include "base/utf.h"

namespace zorn::net {
namespace {

// A line longer than this is not an FTP reply, and a reply is never as long as kMaxReply
// (listings come over data connections): a server must not fill memory with one.
constexpr size_t kMaxLine = 8 * 1024;
constexpr size_t kMaxReply = 1024 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code of a line that starts with three digits, else 0.
int LeadingCode(std::string_view line) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

std::string FtpReply::Text() const {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (LeadingCode(line) == code && (line.size() == 3 || line[3] == ' ' || line[3] == '-'))
      line.remove_prefix(line.size() == 3 ? 3 : 4);
    if (i > 0) text += "\r\n";
    text += line;
  }
  return text;
}

void FtpReplyReader::Feed(std::string_view bytes) { buffer_.append(bytes); }

std::optional<std::string> FtpReplyReader::NextLine() {
  const size_t end = buffer_.find('\n');
  if ((end == std::string::npos ? buffer_.size() : end) > kMaxLine)
    throw Error(u"The server sent an overlong reply line");
  if (end == std::string::npos) return std::nullopt;
  size_t length = end;
  if (length > 0 && buffer_[length - 1] == '\r') --length;
  std::string line = buffer_.substr(0, length);
  buffer_.erase(0, end + 1);
  return line;
}

std::optional<FtpReply> FtpReplyReader::Next() {
  while (auto line = NextLine()) {
    pendingBytes_ = (pending_.lines.empty() ? 0 : pendingBytes_) + line->size() + 2;
    if (pendingBytes_ > kMaxReply) throw Error(u"The server sent an overlong reply");
    if (pending_.lines.empty()) {
      const int code = LeadingCode(*line);
      if (code < 100 || (line->size() > 3 && (*line)[3] != ' ' && (*line)[3] != '-'))
        throw Error(u"The server sent something that is not an FTP reply: " + Utf8ToUtf16(*line));
      pending_.code = code;
      pending_.lines.push_back(std::move(*line));
      if (pending_.lines.front().size() > 3 && pending_.lines.front()[3] == '-') continue;
    } else {
      const bool last =
          LeadingCode(*line) == pending_.code && (line->size() == 3 || (*line)[3] == ' ');
      pending_.lines.push_back(std::move(*line));
      if (!last) continue;
    }
    return std::exchange(pending_, FtpReply{});
  }
  return std::nullopt;
}

}  // namespace zorn::net
