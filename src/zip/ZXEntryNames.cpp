// Entry names: which encoding a name was written in, decoding names and comments with the
// system's code pages, the cached name, its hash and name equality.
#include "zip/ZXBody.h"
#include "zip/ZXCRC.h"
#include "zip/ZXEntryReader.h"
#include "zip/ZXPort.h"

namespace zorn::zip {
namespace {

// Well-formed by lead and continuation bytes (forms of up to six bytes allowed).
bool WellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more;
    if (b < 0x80)
      more = 0;
    else if ((b & 0xE0) == 0xC0)
      more = 1;
    else if ((b & 0xF0) == 0xE0)
      more = 2;
    else if ((b & 0xF8) == 0xF0)
      more = 3;
    else if ((b & 0xFC) == 0xF8)
      more = 4;
    else if ((b & 0xFE) == 0xFC)
      more = 5;
    else
      return false;
    // Refuses a sequence cut off by the end, such as a final lone 0xC3, and keeps the loop below
    // inside the string.
    if (i + static_cast<size_t>(more) >= s.size()) return false;
    for (int k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// The UTF-8 text of a Unicode path or comment sub-field that matches its raw bytes; empty
// when the sub-field is missing or stale.
std::string_view ValidUnicodeField(const TZXEntryReader& e, uint16_t tag, std::string_view raw) {
  const std::string_view data = e.GetExtraData(tag);
  // The field holds a version byte of 1, a 4-byte CRC of the raw bytes, then the text. The CRC no
  // longer matches once the raw name or comment has been changed without the field.
  if (data.size() < 5 || data[0] != 1) return {};
  const uint32_t stored = GetU32(reinterpret_cast<const uint8_t*>(data.data() + 1));
  if (stored != ZipCRC32(raw)) return {};
  const std::string_view text = data.substr(5);
  if (text.empty() || !WellFormedUtf8(text)) return {};
  return text;
}

bool NeedsConversion(std::string_view raw) {
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes 31 to 126 are widened as they are; one byte outside that range sends the whole text
    // through a code page.
    if (b > 126 || b < 31) return true;
  }
  return false;
}

std::u16string AsAnsi(std::string_view raw) {
  std::u16string out;
  port::MultiByteToWide(port::AnsiCodePage(), raw, false, out);
  return out;
}

std::u16string FromCodePage(unsigned cp, std::string_view raw) {
  std::u16string out;
  // A page that cannot convert the text falls back to the ANSI page.
  if (!port::MultiByteToWide(cp, raw, false, out)) out = AsAnsi(raw);
  return out;
}

std::u16string FromUtf8OrAnsi(std::string_view raw) {
  std::u16string out;
  if (port::MultiByteToWide(65001, raw, true, out)) return out;
  if (port::MultiByteToWide(port::AnsiCodePage(), raw, true, out)) return out;
  // Empty tells Decode that both pages failed, and it then makes its own last attempt.
  return {};
}

std::u16string Decode(TZXBody& body, TZXEncodingOpts enc, std::string_view raw,
                      std::string_view unicodeText) {
  std::u16string out;
  // The Unicode field is used even when the raw bytes are plain ASCII, because they may only be a
  // substitute for characters the old encoding lacked.
  if (enc == ZeoUPath || NeedsConversion(raw)) {
    switch (enc) {
      case ZeoNone:
        out = FromCodePage(body.FEncoding_CP ? body.FEncoding_CP : port::AnsiCodePage(), raw);
        break;
      case ZeoOEM: out = FromCodePage(port::OemCodePage(), raw); break;
      case ZeoUTF8: out = FromUtf8OrAnsi(raw); break;
      case ZeoUPath: out = FromUtf8OrAnsi(unicodeText); break;
      case ZeoAuto: out = AsAnsi(raw); break;
    }
  }
  // Reached with nothing decoded: plain text that skipped the switch, or a conversion that gave no
  // result. Non-plain bytes get a final ANSI attempt.
  if (out.empty()) {
    // Printable ASCII needs no code page; this is a plain widening.
    out.reserve(raw.size());
    if (NeedsConversion(raw)) {
      out = AsAnsi(raw);
    } else {
      for (char c : raw) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

}  // namespace

TZXEncodingOpts TZXEntryReader::Encoded() const {
  // The order matters: the UTF-8 flag outranks the Unicode fields, and the host system in the high
  // byte of VersionMadeBy is only a last hint. For example, 0x0014 gives ZeoOEM and 0x0314 gives
  // ZeoNone.
  if (Header.Flag & 0x800) return ZeoUTF8;
  if (!ValidUnicodeField(*this, UPath_Data_Tag, _FileName()).empty()) return ZeoUPath;
  // A valid comment field alone is enough for ZeoUPath. FileName checks the path field again and
  // then passes an empty Unicode text for the name.
  if (!_FileComment().empty() &&
      !ValidUnicodeField(*this, UCmnt_Data_Tag, _FileComment()).empty()) {
    return ZeoUPath;
  }
  if (Header.VersionMadeBy < 256) return ZeoOEM;
  if ((Header.VersionMadeBy >> 8) == 6 || Header.VersionMadeBy == 0x0B32) return ZeoOEM;
  return ZeoNone;
}

TZXEncodingOpts TZXEntryReader::IsEncoded() {
  uint32_t n = (FStatusBits & zsbEncMask) >> zsbEncShift;
  // Zero in these bits means no cached answer, so Encoded, which may compute CRCs, has to run.
  if (n == 0) {
    n = static_cast<uint32_t>(Encoded());
    FStatusBits = (FStatusBits & ~zsbEncMask) | (n << zsbEncShift);
  }
  return static_cast<TZXEncodingOpts>(n);
}

const std::u16string& TZXEntryReader::FileName() {
  if (!FHaveName) {
    // An encoding set on the body overrides the entry's own signs. The name is cached, so a later
    // change of FEncoding shows only after ClearCachedName.
    const TZXEncodingOpts enc = FBody.FEncoding == ZeoAuto ? IsEncoded() : FBody.FEncoding;
    const std::string_view raw = _FileName();
    FFileName = Decode(FBody, enc, raw,
                       enc == ZeoUPath ? ValidUnicodeField(*this, UPath_Data_Tag, raw) : "");
    for (char16_t& c : FFileName) {
      if (c == u'/') c = u'\\';
    }
    FHaveName = true;
  }
  return FFileName;
}

// Decoded anew on each call, and slashes stay as written, unlike in FileName.
std::u16string TZXEntryReader::FileComment() {
  const TZXEncodingOpts enc = FBody.FEncoding == ZeoAuto ? IsEncoded() : FBody.FEncoding;
  const std::string_view raw = _FileComment();
  return Decode(FBody, enc, raw,
                enc == ZeoUPath ? ValidUnicodeField(*this, UCmnt_Data_Tag, raw) : "");
}

bool TZXEntryReader::IsDirOnly() {
  const std::u16string& name = FileName();
  return !name.empty() && (name.back() == u'\\' || name.back() == u'/');
}

void TZXEntryReader::ClearCachedName() {
  FFileName.clear();
  FHaveName = false;
  // The hash and the detected encoding go with the name, since both are derived from the same
  // entry data and would otherwise be stale.
  FStatusBits &= ~(zsbHashed | zsbEncMask);
}

uint32_t TZXEntryReader::Hash() {
  if (!StatusBit(zsbHashed)) {
    FHash = HashName(FileName());
    FStatusBits |= zsbHashed;
  }
  return FHash;
}

bool TZXEntryReader::HTIsSame(TZXEntryReader& other) {
  // The cached hashes rule out most pairs cheaply; the names are still compared because different
  // names can share a hash.
  return Hash() == other.Hash() && SameName(FileName(), other.FileName());
}

// The hash must come from HashName on the name spelled with backslashes, as FileName spells it;
// HashName does not fold slashes, though SameName does.
bool TZXEntryReader::HTIsSameStr(uint32_t hash, std::u16string_view name) {
  return Hash() == hash && SameName(FileName(), name);
}

uint32_t HashName(std::u16string_view name) {
  uint32_t h = 0;
  for (char16_t u : name) {
    h = h * 16 + UpperAscii(u);
    // Folds the top four bits back into bits 4 to 7, keeping h below 0x10000000. Short names never
    // get here: "ab" gives 65, then 65 * 16 + 66 = 1106, the same as "AB".
    if (h >= 0x10000000) h = (h ^ ((h >> 28) << 4)) & 0x0FFFFFFF;
  }
  return h;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i], y = b[i];
    // Case is ignored for ASCII letters only, matching HashName, so accented letters that differ
    // in case make different names.
    if (x == y || UpperAscii(x) == UpperAscii(y)) continue;
    if ((x == u'/' && y == u'\\') || (x == u'\\' && y == u'/')) continue;
    return false;
  }
  return true;
}

}  // namespace zorn::zip
