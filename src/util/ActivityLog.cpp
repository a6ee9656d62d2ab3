// The activity log: read the whole file, put the new line first, write it back.
#include "util/ActivityLog.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/Error.h"
#include "base/utf.h"
#include "settings/CM_GVar.h"
#include "sys/win.h"

namespace zorn::util {
namespace {

// Ansi stands for a file without a byte order mark, and for a log that is made new.
enum class LogEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LeBom[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BeBom[] = {0xFE, 0xFF};

// Reads GetLastError itself, so it must be called right after the failed system call, with no
// other call between them that could set the error anew.
Error FileError(const char16_t* what, const std::u16string& path) {
  return Error(std::u16string(what) + u" \"" + path + u"\". " +
               sys::U(sys::SystemMessage(::GetLastError())));
}

// A folder of that name does not count as the file.
bool FileExists(const std::u16string& path) {
  const DWORD attributes = ::GetFileAttributesW(sys::WP(path));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadWholeFile(const std::u16string& path) {
  // While the log is read, others may read it too but cannot open it for writing.
  sys::unique_file file(::CreateFileW(sys::WP(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw FileError(u"Cannot open file", path);
  std::string bytes;
  char buffer[64 * 1024];
  DWORD got = 0;
  // ReadFile reports the end of the file as a successful read of 0 bytes, which ends the loop; an
  // empty file gives an empty string.
  do {
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
      throw FileError(u"Cannot read file", path);
    bytes.append(buffer, got);
  } while (got > 0);
  return bytes;
}

void WriteWholeFile(const std::u16string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties a file that exists, so the old lines must already be part of `bytes`.
  // The share mode of 0 keeps others from opening the file during the write.
  sys::unique_file file(::CreateFileW(sys::WP(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw FileError(u"Cannot create file", path);
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
      written != bytes.size())
    throw FileError(u"Cannot write file", path);
}

template <size_t N>
bool StartsWith(const std::string& bytes, const unsigned char (&mark)[N]) {
  // The length is tested first, since std::equal would read past the end of a file shorter than
  // the mark.
  return bytes.size() >= N && std::equal(mark, mark + N, bytes.begin(),
                                         [](unsigned char m, char b) {
                                           // Where char is signed, the byte 0xEF is -17 and would
                                           // not equal the mark's 239 without the cast.
                                           return m == static_cast<unsigned char>(b);
                                         });
}

// Judges by the byte order mark alone: UTF-8 text without a mark is taken as ANSI and decoded with
// the system's code page.
LogEncoding EncodingOf(const std::string& bytes) {
  if (StartsWith(bytes, kUtf16LeBom)) return LogEncoding::Utf16Le;
  if (StartsWith(bytes, kUtf16BeBom)) return LogEncoding::Utf16Be;
  if (StartsWith(bytes, kUtf8Bom)) return LogEncoding::Utf8;
  return LogEncoding::Ansi;
}

std::u16string FromAnsi(std::string_view bytes) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
  // call.
  if (bytes.empty()) return {};
  // The first call has no buffer and returns the length needed, the second fills it. As the length
  // of the input is given, no terminator is counted or written.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return sys::U(wide);
}

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring wide = sys::W(text);
  // Sized and filled in two calls, as in FromAnsi. A character the code page lacks is replaced by
  // a default one, so an ANSI log may not hold the text exactly.
  const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                        nullptr, nullptr);
  return bytes;
}

std::u16string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Takes whole pairs of bytes; an odd last byte is dropped, so 5 bytes give 2 units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // The unit 0xAC00 is stored as AC 00 in big-endian order and as 00 AC in little-endian order.
    text.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second
                                                   : (second << 8) | first));
  }
  return text;
}

std::string ToUtf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  // Works on code units, so a surrogate pair is written as its two halves in their order,
  // whichever byte order is used.
  for (char16_t c : text) {
    const auto high = static_cast<char>(c >> 8);
    const auto low = static_cast<char>(c & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

std::u16string Decode(const std::string& bytes, LogEncoding encoding) {
  const std::string_view view(bytes);
  // The mark is cut off here and put back by Encode; left in, it would become a character of the
  // first line and end up behind the new one. EncodingOf has found the mark, so the text is at
  // least that long.
  switch (encoding) {
    case LogEncoding::Utf8: return Utf8ToUtf16(view.substr(sizeof kUtf8Bom));
    case LogEncoding::Utf16Le: return FromUtf16(view.substr(sizeof kUtf16LeBom), false);
    case LogEncoding::Utf16Be: return FromUtf16(view.substr(sizeof kUtf16BeBom), true);
    case LogEncoding::Ansi: break;
  }
  return FromAnsi(view);
}

std::string Encode(std::u16string_view text, LogEncoding encoding) {
  // Copies a mark's bytes into a string. The marks are arrays without a terminator, so the length
  // comes from the array and not from a search for a zero.
  auto mark = [](const auto& bom) { return std::string(std::begin(bom), std::end(bom)); };
  switch (encoding) {
    case LogEncoding::Utf8: return mark(kUtf8Bom) + Utf16ToUtf8(text);
    case LogEncoding::Utf16Le: return mark(kUtf16LeBom) + ToUtf16(text, false);
    case LogEncoding::Utf16Be: return mark(kUtf16BeBom) + ToUtf16(text, true);
    case LogEncoding::Ansi: break;
  }
  return ToAnsi(text);
}

// Lines end at CR, LF or CR LF; a last line without an ending still counts.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t i = 0;
  // Text that ends with a line ending gives no empty line after it, so reading and rewriting the
  // log does not add a line each time.
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    lines.emplace_back(text.substr(start, i - start));
    // CR and then LF are each taken if present, so CR LF counts as one ending: "a", CR LF, CR LF,
    // "b" gives "a", an empty line and "b".
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
  }
  return lines;
}

char16_t TimeSeparator() {
  wchar_t separator[8] = {};
  // The count returned includes the terminator, so more than 1 means there is at least one
  // character, and 0 is a failure. Only the first character of a longer separator is used.
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 8) > 1)
    return static_cast<char16_t>(separator[0]);
  return u':';
}

std::u16string CurrentTimeStamp() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LogTimeStamp({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                      TimeSeparator());
}

}  // namespace

std::u16string LogTimeStamp(const LogTime& time, char16_t timeSeparator) {
  // Fills from the right over a row of zeros: 7 with width 2 gives "07". A value too large for the
  // width loses its leading digits, so 123 with width 2 would give "23".
  auto digits = [](int value, int width) {
    std::u16string text(static_cast<size_t>(width), u'0');
    for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
      text[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
    return text;
  };
  // 5 March 2024, 9:07:00 with the separator ":" gives "20240305 09:07:00".
  return digits(time.year, 4) + digits(time.month, 2) + digits(time.day, 2) + u' ' +
         digits(time.hour, 2) + timeSeparator + digits(time.minute, 2) + timeSeparator +
         digits(time.second, 2);
}

void WriteLog(const std::u16string& text) {
  // The name is appended as it is, so gs_LogDir has to end with a separator.
  const std::u16string path = gs_LogDir + u"Log.txt";
  LogEncoding encoding = LogEncoding::Ansi;
  std::vector<std::u16string> lines;
  if (FileExists(path)) {
    const std::string bytes = ReadWholeFile(path);
    // The file's encoding is kept for the rewrite, so the old lines and the new one are stored in
    // one form.
    encoding = EncodingOf(bytes);
    lines = SplitLines(Decode(bytes, encoding));
  }
  // Nothing is put between the seconds and the text, so a blank wanted there has to come with
  // `text`. Line breaks inside `text` make it several lines at the next reading.
  lines.insert(lines.begin(), CurrentTimeStamp() + text);
  std::u16string content;
  // Every line gets CR LF, so old lines that ended in a lone CR or LF are changed to it, and a
  // last line without an ending gains one.
  for (const auto& line : lines) content += line + u"\r\n";
  WriteWholeFile(path, Encode(content, encoding));
}

}  // namespace zorn::util
