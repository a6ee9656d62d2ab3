// The small formats of a vendor release: the release key (base64 of the DER
// SubjectPublicKeyInfo of an ECDSA P-256 key), the detached signature (DER ECDSA-Sig-Value)
// and the digest list "zorn_Install.sha256" (the sha256sum format). Portable, no system calls.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorn::release {

using Digest = std::array<uint8_t, 32>;  // SHA-256

// A P-256 public key: the DER SubjectPublicKeyInfo and the point it carries.
struct ReleaseKey {
  std::string spki;                   // 91 bytes
  std::array<uint8_t, 64> point{};    // X and Y, big-endian, 32 bytes each
};

// The key of a `ReleaseKey=` value: strict base64 (blanks around it allowed) of the SPKI of
// an ECDSA key on the curve P-256 with an uncompressed point. nullopt for anything else.
std::optional<ReleaseKey> ParseReleaseKey(std::u16string_view text);

// r and s of a DER ECDSA-Sig-Value (SEQUENCE of two positive INTEGERs in minimal form),
// each as 32 big-endian bytes; nullopt for anything else (trailing bytes included).
std::optional<std::array<uint8_t, 64>> ParseDerSignature(std::string_view der);

// Lines "<64 hex digits><blank><blank or *><file name>", CR LF or LF ends, empty lines
// ignored. Names are kept as written; a name listed twice or a line of another form makes
// the whole list unusable: the error names the line. A line starting with "#" is a comment
// (sha256sum -c passes over it too), except "# release <number>": the release number of the
// list, at most once; such a line with anything but a release number damages the list.
struct DigestList {
  std::map<std::u16string, Digest> files;
  std::optional<uint32_t> release;  // nullopt: the list carries none
};
struct DigestListResult {
  std::optional<DigestList> list;
  std::u16string error;  // when list is empty
};
DigestListResult ParseDigestList(std::string_view text);

// The comment that carries a list's release number, up to the number.
inline constexpr char kReleaseLinePrefix[] = "# release ";

// A release number: decimal digits without a leading zero, 1 to 4294967295; nullopt for
// anything else (signs, blanks, an empty text included).
std::optional<uint32_t> ParseReleaseNumber(std::u16string_view text);

// 64 lower-case hex digits.
std::u16string DigestText(const Digest& digest);
// The digest written as 64 hex digits (either case); nullopt for anything else.
std::optional<Digest> ParseDigestText(std::string_view text);

}  // namespace zorn::release
