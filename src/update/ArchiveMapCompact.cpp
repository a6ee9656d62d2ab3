// The map file's compact form: the text deflated behind a header line of its own.
#include <zlib.h>

#include <string>

#include "update/ArchiveMap.h"

namespace zorn::update {
namespace {

constexpr std::string_view kCompactHeader = "zorn-zipmap-z 1\n";

std::string Deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// The inflated text, or why there is none: a stream that is damaged, does not end where the
// file ends, or holds more than kMaxMapText bytes.
ArchiveMapResult ReadCompact(std::string_view stream) {
  auto fail = [](const char16_t* why) {
    return ArchiveMapResult{std::nullopt, u"the compact map " + std::u16string(why)};
  };
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail(u"cannot be inflated");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string text;
  char buffer[64 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(buffer, sizeof buffer - z.avail_out);
    if (text.size() > kMaxMapText) {
      inflateEnd(&z);
      return fail(u"holds more than the largest map taken");
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return fail(u"is damaged or cut short");
  return ParseArchiveMap(text);
}

}  // namespace

std::string EncodeArchiveMap(const ArchiveMap& map) {
  std::string text = FormatArchiveMap(map);
  if (text.size() <= kCompactAbove) return text;
  const std::string deflated = Deflated(text);
  if (deflated.empty()) return text;
  return std::string(kCompactHeader) + deflated;
}

ArchiveMapResult ReadArchiveMap(std::string_view file) {
  if (file.substr(0, kCompactHeader.size()) == kCompactHeader)
    return ReadCompact(file.substr(kCompactHeader.size()));
  return ParseArchiveMap(file);
}

}  // namespace zorn::update
