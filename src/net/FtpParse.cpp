// Parsing and formatting of the small formats inside FTP replies and commands.
#include "net/FtpParse.h"

#include "base/utf.h"

namespace zorn::net {
namespace {

// Turns reply text into numbers, endpoints and lines, and an endpoint into the PORT argument, with
// no state kept between calls. The reply parsers return nullopt when nothing fits, so a caller can
// tell a missing value from zero. PASV and EPSV share ReadNumber, which moves the position on to
// the separator its caller checks next.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number of at most max_digits at pos; advances pos.
std::optional<uint32_t> ReadNumber(std::string_view s, size_t& pos, size_t max_digits) {
  const size_t start = pos;
  uint32_t value = 0;
  while (pos < s.size() && IsDigit(s[pos]) && pos - start < max_digits)
    value = value * 10 + static_cast<uint32_t>(s[pos++] - '0');
  // A longer run of digits is refused, not cut: "1234" with max_digits 3 gives nullopt, not 123.
  if (pos == start || (pos < s.size() && IsDigit(s[pos]))) return std::nullopt;
  return value;
}

// Six comma-separated numbers 0..255 starting at pos.
std::optional<Endpoint> ReadSixNumbers(std::string_view s, size_t pos) {
  uint32_t n[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != ',') return std::nullopt;
      ++pos;
    }
    auto v = ReadNumber(s, pos, 3);
    if (!v || *v > 255) return std::nullopt;
    n[i] = *v;
  }
  // "10,0,0,5,19,137" gives address 0x0A000005 and port 19 * 256 + 137 = 5001.
  return Endpoint{(n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3],
                  static_cast<uint16_t>((n[4] << 8) | n[5])};
}

}  // namespace

std::optional<Endpoint> ParsePasvReply(std::string_view text) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    // Tries only the first digit of a run; otherwise "1234,0,0,5,19,137" would fail at 1 but pass
    // at 2 as 234.
    if (!IsDigit(text[pos]) || (pos > 0 && IsDigit(text[pos - 1]))) continue;
    if (auto e = ReadSixNumbers(text, pos)) return e;
  }
  return std::nullopt;
}

std::optional<uint16_t> ParseEpsvReply(std::string_view text) {
  const size_t open = text.find('(');
  // In "(|||5001|)" the port starts four characters after the parenthesis; text must reach that
  // far.
  if (open == std::string_view::npos || open + 4 >= text.size()) return std::nullopt;
  const char d = text[open + 1];
  if (text[open + 2] != d || text[open + 3] != d) return std::nullopt;
  size_t pos = open + 4;
  auto port = ReadNumber(text, pos, 5);
  if (!port || *port == 0 || *port > 65535 || pos >= text.size() || text[pos] != d)
    return std::nullopt;
  return static_cast<uint16_t>(*port);
}

std::optional<std::string> ParseModifiedReply(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto digits = [](std::string_view s) {
    for (char c : s)
      if (!IsDigit(c)) return false;
    return !s.empty();
  };
  const size_t point = text.find('.');
  // Without a point, substr(0, npos) is the whole text, so the 14 digits are required either way.
  if (!digits(text.substr(0, point)) || text.substr(0, point).size() != 14) return std::nullopt;
  if (point != std::string_view::npos && !digits(text.substr(point + 1))) return std::nullopt;
  return std::string(text);
}

std::optional<int64_t> ParseSizeReply(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  // At most 18 digits keep the value below 10^18, so the int64_t sum cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int64_t> ParseTransferSize(std::string_view text) {
  constexpr std::string_view kUnit = " bytes";
  std::optional<int64_t> found;
  for (size_t open = text.find('('); open != std::string_view::npos;
       open = text.find('(', open + 1)) {
    size_t end = open + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end == open + 1 || text.size() - end < kUnit.size()) continue;
    bool unit = true;
    for (size_t i = 0; i < kUnit.size(); ++i) {
      const char c = text[end + i];
      unit = unit && (c == kUnit[i] || (c >= 'A' && c <= 'Z' && c - 'A' + 'a' == kUnit[i]));
    }
    if (!unit) continue;
    // The last match wins, since a file name may hold one too: "a(10 bytes).txt (2048 bytes)"
    // gives 2048.
    if (auto size = ParseSizeReply(text.substr(open + 1, end - open - 1))) found = size;
  }
  return found;
}

std::string PortArgument(const Endpoint& e) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    s += std::to_string((e.address >> shift) & 0xFF) + ",";
  // The port goes out high byte first: 5001 becomes "19,137".
  return s + std::to_string(e.port >> 8) + "," + std::to_string(e.port & 0xFF);
}

std::vector<std::u16string> SplitListing(std::string_view data) {
  std::vector<std::u16string> lines;
  while (!data.empty()) {
    size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    // A last line without a line feed still counts; taking all that is left ends the loop.
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(Utf8ToUtf16(line));
  }
  return lines;
}

bool IsSafeArgument(std::u16string_view argument) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return argument.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos;
}

}  // namespace zorn::net
