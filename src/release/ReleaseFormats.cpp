// Parsing of the release key, the signature and the digest list.
#include "release/ReleaseFormats.h"

#include <cstring>

#include "base/Base64.h"
#include "base/utf.h"

namespace zorn::release {
namespace {

// SubjectPublicKeyInfo of a P-256 key up to the point:
//   30 59                      SEQUENCE, 89 bytes
//     30 13                    SEQUENCE, 19 bytes (AlgorithmIdentifier)
//       06 07 2a8648ce3d0201   OID 1.2.840.10045.2.1 (id-ecPublicKey)
//       06 08 2a8648ce3d030107 OID 1.2.840.10045.3.1.7 (prime256v1)
//     03 42 00                 BIT STRING, 66 bytes, no unused bits
//       04                     uncompressed point, then X (32) and Y (32)
constexpr uint8_t kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
// 27 bytes of prefix and 64 of X and Y make 91: the 89 bytes the outer SEQUENCE announces, plus
// its own tag and length.
constexpr size_t kP256SpkiSize = sizeof kP256SpkiPrefix + 64;

// One DER INTEGER at the cursor, positive and minimal, of at most 32 bytes of value.
bool ReadInteger(std::string_view& der, uint8_t* out32) {
  if (der.size() < 2 || static_cast<uint8_t>(der[0]) != 0x02) return false;
  const size_t length = static_cast<uint8_t>(der[1]);
  // 33 allows for 32 bytes of value behind a zero byte that keeps the number positive. The size
  // test also keeps substr and the reads of value[0] within the input.
  if (length == 0 || length > 33 || der.size() < 2 + length) return false;
  std::string_view value = der.substr(2, length);
  // The cursor moves on before the value is judged, so after a failure it no longer stands at the
  // integer. ParseDerSignature gives up at the first failure and does not use it again.
  der.remove_prefix(2 + length);
  if (static_cast<uint8_t>(value[0]) & 0x80) return false;  // negative
  // A leading zero is allowed only where the next byte has its top bit set: 00 80 passes, 00 7F is
  // refused. Each number thus has a single accepted encoding.
  if (value.size() > 1 && value[0] == 0 && !(static_cast<uint8_t>(value[1]) & 0x80))
    return false;  // not minimal
  // Drops the sign byte, which brings 33 bytes down to 32. A lone 00 stays, as the value zero.
  if (value[0] == 0 && value.size() > 1) value.remove_prefix(1);
  // Catches 33 bytes that do not start with zero, such as 01 and 32 more; the copy below would
  // otherwise start before out32.
  if (value.size() > 32) return false;
  std::memset(out32, 0, 32);
  // Aligned to the right, as the number is big-endian: a value of 31 bytes starts at out32 + 1,
  // behind one zero byte.
  std::memcpy(out32 + 32 - value.size(), value.data(), value.size());
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ReleaseKey> ParseReleaseKey(std::u16string_view text) {
  const auto der = DecodeBase64Strict(text);
  // Comparing the length and the whole fixed prefix replaces a DER parser: another curve, a
  // compressed point or trailing bytes all fail here. Whether the point lies on the curve is left
  // to VerifyP256.
  if (!der || der->size() != kP256SpkiSize ||
      std::memcmp(der->data(), kP256SpkiPrefix, sizeof kP256SpkiPrefix) != 0)
    return std::nullopt;
  ReleaseKey key;
  // The key is kept in two forms: the whole DER for OpenSSL, and the bare X and Y for CNG.
  key.spki = *der;
  std::memcpy(key.point.data(), der->data() + sizeof kP256SpkiPrefix, 64);
  return key;
}

std::optional<std::array<uint8_t, 64>> ParseDerSignature(std::string_view der) {
  // SEQUENCE with a one-byte length: two INTEGERs of at most 33 bytes fit in 70 bytes.
  if (der.size() < 2 || static_cast<uint8_t>(der[0]) != 0x30) return std::nullopt;
  const size_t length = static_cast<uint8_t>(der[1]);
  // Two integers take at most 2 * (2 + 33) = 70 bytes, so a length byte of 0x80 or more, DER's
  // long form, is not needed. The exact size comparison refuses bytes after the SEQUENCE.
  if (length >= 0x80 || der.size() != 2 + length) return std::nullopt;
  der.remove_prefix(2);
  std::array<uint8_t, 64> rs{};
  // The first call moves the cursor to the second integer, so r must be read before s. Anything
  // left over inside the SEQUENCE is refused.
  if (!ReadInteger(der, rs.data()) || !ReadInteger(der, rs.data() + 32) || !der.empty())
    return std::nullopt;
  return rs;
}

std::optional<uint32_t> ParseReleaseNumber(std::u16string_view text) {
  // Ten digits at most keep the sum below within 64 bits, so it cannot wrap before the range test:
  // 4294967295 passes, 4294967296 is refused. Zero and leading zeros are refused by the first
  // digit.
  if (text.empty() || text.size() > 10 || text[0] == u'0') return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The list is taken whole or not at all: the first bad line returns an error with its number and
// no list. Empty lines and comments are skipped but counted, so the number matches what an editor
// shows. Empty text gives an empty list, not an error.
DigestListResult ParseDigestList(std::string_view text) {
  DigestList list;
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes the rest of the text; end + 1 would wrap to 0 for npos
    // and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::u16string where = u"line " + U16(std::to_string(line_number));
    // Must come before the comment test below, which skips whatever starts with # and would drop
    // the release number unnoticed.
    if (line.starts_with(kReleaseLinePrefix)) {
      const auto number =
          ParseReleaseNumber(Utf8ToUtf16(line.substr(std::string_view(kReleaseLinePrefix).size())));
      if (!number)
        return {std::nullopt, where + u" is not \"# release <number>\" (1 to 4294967295)"};
      if (list.release) return {std::nullopt, where + u" gives the release number a second time"};
      list.release = number;
      continue;
    }
    if (line[0] == '#') continue;  // a comment
    auto bad = [&] { return DigestListResult{std::nullopt, where + u" is not \"<SHA-256> <name>\""}; };
    // 64 hex digits, a space, a space or asterisk as sha256sum writes it, and at least one
    // character of name make 67. The length is tested first, so the indexes after it exist.
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) return bad();
    const auto digest = ParseDigestText(line.substr(0, 64));
    if (!digest) return bad();
    const std::u16string name = Utf8ToUtf16(line.substr(66));
    // emplace does not overwrite: for a name already present it returns false, so two lines cannot
    // give one file different digests.
    if (!list.files.emplace(name, *digest).second)
      return {std::nullopt, where + u" names " + name + u" a second time"};
  }
  return {std::move(list), {}};
}

std::u16string DigestText(const Digest& digest) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string text;
  for (uint8_t b : digest) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

std::optional<Digest> ParseDigestText(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  Digest digest;
  for (size_t i = 0; i < 32; ++i) {
    // Two digits make one byte, the high half first: "a5" gives 10 * 16 + 5 = 165. Upper case is
    // read as well, though DigestText writes lower case.
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return digest;
}

}  // namespace zorn::release
