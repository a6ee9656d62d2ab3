// The default message table built from ZXMessages.inc, and the message formatter.
#include "zip/ZXMsg.h"

#include "base/utf.h"

namespace zorn::zip {
namespace {

// Turns the compiled-in message texts into a table indexed by message id, and fills such texts
// with arguments. DefaultMessageTable converts each text to UTF-16 with CR LF line ends and adds a
// placeholder to certain texts that have no percent sign. ZXFormat then replaces the placeholders
// from left to right, each taking the next argument.
struct DefaultText {
  int id;
  const char* text;
};

constexpr DefaultText kDefaults[] = {
#define ZX_MSG(name, id, text) {id, text},
#include "zip/ZXMessages.inc"
#undef ZX_MSG
};

std::u16string WithCrLf(const char* text) {
  std::u16string out;
  for (char16_t c : Utf8ToUtf16(text)) {
    if (c == u'\n') out.push_back(u'\r');
    out.push_back(c);
  }
  return out;
}

void AppendHex(std::u16string& out, uint64_t v, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string rev;
  // Digits come out lowest first and are reversed at the end: 0x2F gives F, 2 and then "2F".
  // Testing after the first round makes zero print as "0".
  do {
    rev.push_back(static_cast<char16_t>(digits[v & 15]));
    v >>= 4;
  } while (v);
  out.append(rev.rbegin(), rev.rend());
}

}  // namespace

std::vector<std::u16string> DefaultMessageTable() {
  std::vector<std::u16string> table(ZX_TableSlots);
  for (const auto& d : kDefaults) table[d.id] = WithCrLf(d.text);
  // Texts that name a file or an event end in a place for it.
  if (table[ZS_EventEx].find(u'%') == std::u16string::npos) table[ZS_EventEx] += u" %s";
  for (int id : {26, 39, 40, 44, 51, 53, 56, 58, 59, 72, 92, 118, 119, 120, 132}) {
    if (table[id].find(u'%') == std::u16string::npos) table[id] += u": '%s'";
  }
  return table;
}

std::u16string ZXFormat(std::u16string_view fmt, const std::vector<ZXFmtArg>& args) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char16_t c = fmt[i];
    if (c != u'%' || i + 1 >= fmt.size()) {
      out.push_back(c);
      continue;
    }
    if (fmt[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t width = 0;
    while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9')
      width = width * 10 + (fmt[j++] - u'0');
    if (j < fmt.size() && fmt[j] == u'.') {  // precision: only the minimum digits of %d
      ++j;
      while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') ++j;
    }
    // The text ended inside a placeholder, as in "%5", so it is copied as it stands.
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    const char16_t conv = fmt[j];
    std::u16string piece;
    const ZXFmtArg* arg = next < args.size() ? &args[next] : nullptr;
    if (conv == u's' || conv == u'd' || conv == u'u' || conv == u'x' || conv == u'X') {
      // Counted even when the arguments have run out; the placeholder then yields only its
      // padding.
      ++next;
      if (arg && std::holds_alternative<std::u16string>(*arg)) {
        piece = std::get<std::u16string>(*arg);
      } else if (arg) {
        const int64_t v = std::get<int64_t>(*arg);
        if (conv == u'x' || conv == u'X') {
          // A negative number prints as its 32-bit two's complement.
          AppendHex(piece, v < 0 ? uint64_t{static_cast<uint32_t>(v)} : static_cast<uint64_t>(v),
                    conv == u'X');
        } else {
          piece = Utf8ToUtf16(std::to_string(v));
        }
      }
      // Width pads on the left and never cuts: "%5d" with 42 gives three spaces and 42, while
      // "%1d" gives 42.
      if (piece.size() < width) piece.insert(0, width - piece.size(), u' ');
      out += piece;
      i = j;
    } else {
      // An unknown conversion is copied through and takes no argument.
      out.append(fmt.substr(i, j - i + 1));
      i = j;
    }
  }
  return out;
}

}  // namespace zorn::zip
