// Code pages on the POSIX side of the extractor's port, through iconv.
#include <iconv.h>

#include <cerrno>
#include <map>

#include "base/utf.h"
#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

// UTF-8 to UTF-16, refusing overlong forms, surrogates and cut sequences.
bool StrictUtf8(std::string_view in, std::u16string& out) {
  // After a refusal, out still holds the characters decoded up to that point.
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    char32_t cp;
    int n;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      // n is the number of continuation bytes, each adding six bits: C3 A9 starts with cp = 3 and
      // ends as (3 << 6) | 0x29 = 0xE9.
      cp = b & 0x1F, n = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, n = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, n = 3;
    } else {
      return false;
    }
    for (int k = 1; k <= n; ++k) {
      if (i + k >= in.size()) return false;
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs n continuation bytes; anything below it is an overlong
    // form. C0 80 decodes to 0, less than 0x80, and is refused.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n + 1;
  }
  return true;
}

// One converter per code page and direction, opened on first use, closed at thread end.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& [key, cd] : cache_) {
      // Entries whose opening failed hold -1, which iconv_close must not be given.
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  }
  iconv_t Get(unsigned codePage, bool toWide) {
    // The entry starts as -1 and keeps that value if iconv_open fails, so an unsupported code page
    // is tried only once per thread and direction.
    auto [it, added] = cache_.try_emplace({codePage, toWide}, reinterpret_cast<iconv_t>(-1));
    if (added) {
      const std::string name = "CP" + std::to_string(codePage);
      // Naming the byte order keeps iconv from writing a byte order mark and fits the
      // low-byte-first handling in the two conversions below.
      it->second =
          toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
    }
    return it->second;
  }

 private:
  std::map<std::pair<unsigned, bool>, iconv_t> cache_;
};

iconv_t Converter(unsigned codePage, bool toWide) {
  // An iconv descriptor carries conversion state, so two threads must not use one at the same
  // time.
  thread_local ConverterCache cache;
  return cache.Get(codePage, toWide);
}

bool IconvValid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

}  // namespace

// The code pages of a Korean Windows, as the Wine prefix of the tests has them.
unsigned AnsiCodePage() { return 949; }
unsigned OemCodePage() { return 949; }

bool IsValidCodePage(unsigned codePage) {
  // The check opens the converter, which then stays cached for the conversion. UTF-8 needs none
  // when decoding.
  return codePage == 65001 || IconvValid(Converter(codePage, true));
}

bool MultiByteToWide(unsigned codePage, std::string_view bytes, bool strict, std::u16string& out) {
  out.clear();
  if (codePage == 65001) {
    if (StrictUtf8(bytes, out)) return true;
    if (strict) return false;
    out = Utf8ToUtf16(bytes);
    return true;
  }
  iconv_t cd = Converter(codePage, true);
  if (!IconvValid(cd)) return false;
  // The cached converter may still hold state from an earlier call that stopped midway; this puts
  // it back to its initial state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Four bytes of room for each input byte; a replacement character takes two.
  std::string wide(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outp = wide.data();
  size_t outLeft = wide.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1)) break;
    // out is filled only after the loop, so it is still empty when this fails.
    if (strict || errno == E2BIG) return false;
    // An invalid or cut sequence: one replacement character for its first byte.
    ++in, --inLeft;
    *outp++ = '\xFD', *outp++ = '\xFF';
    outLeft -= 2;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  const size_t units = (wide.size() - outLeft) / 2;
  out.resize(units);
  for (size_t k = 0; k < units; ++k) {
    // The casts matter where char is signed: a low byte of 0xFD would otherwise widen to 0xFFFD
    // and overwrite the high byte.
    out[k] = static_cast<char16_t>(static_cast<unsigned char>(wide[2 * k]) |
                                   (static_cast<unsigned char>(wide[2 * k + 1]) << 8));
  }
  return true;
}

std::string WideToAnsi(std::u16string_view text) {
  iconv_t cd = Converter(AnsiCodePage(), false);
  std::string out;
  if (!IconvValid(cd)) return Utf16ToUtf8(text);
  // Each unit is converted alone, so one that the code page lacks costs a single "?". The halves
  // of a surrogate pair fail separately and give two.
  for (char16_t u : text) {
    char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    char buf[8];
    char* ip = in;
    size_t il = 2;
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      out.push_back('?');
    } else {
      out.append(buf, sizeof buf - ol);
    }
  }
  return out;
}

}  // namespace zorn::zip::port
