// Path kinds, cleaning, component checks, joining and the drive-folder snapshot.
#include "zip/ZXPaths.h"

#include <vector>

#include "zip/ZXPort.h"

namespace zorn::zip {
namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// The separators and ":" are special too, so a test of a single component must come after the path
// has been split and its drive taken off.
bool IsSpecial(char16_t c) {
  return c < 32 || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' ||
         c == u'?' || c == u'\\' || c == u'|';
}
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

// Folds only s, and only its ASCII letters, so prefix must already be in upper case.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(s[i]) != prefix[i]) return false;
  }
  return true;
}

// A device's name: Windows opens the device for it whatever extension follows, and drops the
// spaces before the extension ("CON .txt" is the console). COM and LPT take a digit from 0 to 9
// or a superscript one, two or three.
bool IsReservedName(std::u16string_view part) {
  // The stem ends at the first dot, not the last: "nul.tar.gz" is tested as "nul". Without a dot,
  // find returns npos and the whole component is the stem.
  std::u16string_view stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  for (std::u16string_view name : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
    if (stem.size() == name.size() && StartsWithNoCase(stem, name)) return true;
  }
  for (std::u16string_view name : {u"COM", u"LPT"}) {
    // The length must be exactly 4: "com1" is reserved, while "COM" and "COM10" are ordinary
    // names.
    if (stem.size() != 4 || !StartsWithNoCase(stem, name)) continue;
    const char16_t n = stem[3];
    if ((n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3') return true;
  }
  return false;
}

// Length of a "\\server\share" prefix, or 0 when malformed.
size_t UncPrefixLength(std::u16string_view text) {
  // Starts behind the two leading separators, which callers have already checked. For
  // "\\srv\data\x" the result is 10, the index of the separator after the share, which is not part
  // of the prefix.
  size_t i = 2;
  const size_t serverStart = i;
  while (i < text.size() && !IsSep(text[i])) ++i;
  if (i == serverStart || i >= text.size()) return 0;
  const size_t shareStart = ++i;
  while (i < text.size() && !IsSep(text[i])) ++i;
  if (i == shareStart) return 0;
  // This range includes the separator between server and share, so separators are let through
  // before IsSpecial would refuse them.
  for (size_t k = serverStart; k < i; ++k) {
    if (text[k] != u'\\' && text[k] != u'/' && IsSpecial(text[k])) return 0;
  }
  return i;
}

}  // namespace

int PathKind(std::u16string_view text) {
  // Must precede the UNC test: "\\?\C:\x" starts with two separators as well, and its "?" would
  // make UncPrefixLength return 0 and the kind 1.
  if (text.size() >= 8 && text.substr(0, 4) == kLongPathPrefix && IsLetter(text[4]) &&
      text[5] == u':' && text[6] == u'\\' && !IsSpecial(text[7])) {
    return 6;
  }
  if (text.size() >= 2 && IsSep(text[0]) && IsSep(text[1])) {
    const size_t n = UncPrefixLength(text);
    // The separator after the share is required: "\\srv\data\" is kind 7, "\\srv\data" is kind 1.
    return (n > 0 && n < text.size() && IsSep(text[n])) ? 7 : 1;
  }
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == u':') {
    return (text.size() >= 3 && IsSep(text[2])) ? 2 : 3;
  }
  if (!text.empty() && IsSep(text[0])) return 4;
  return 5;
}

int CheckPathPart(std::u16string_view part) {
  if (part.empty()) return -3;
  if (part.size() > 255) return -6;
  if (part.back() == u' ') return -4;
  bool wild = false;
  for (char16_t c : part) {
    // Tested before IsSpecial, which contains both wildcards and would refuse them. A wildcard
    // does not end the check, so a later rule can still refuse the component: "a*." gives -5.
    if (c == u'*' || c == u'?') {
      wild = true;
    } else if (IsSpecial(c)) {
      return -7;
    }
  }
  // Both dot names must be recognised before the trailing-dot rule, which would turn them into -5;
  // CleanPath relies on -10 and -11 to resolve them.
  if (part == u".") return -10;
  if (part == u"..") return -11;
  if (part.back() == u'.') return -5;
  if (IsReservedName(part)) return -8;
  return wild ? 2 : 0;
}

// Splits text into components and keeps them on a stack, from which ".." removes the last one; the
// stack is written out only at the end. The components are views into text and out is cleared
// first, so text must not point into out. After a negative code, out holds at most the drive or
// share prefix and its "\".
int CleanPath(std::u16string_view text, bool relativeStart, std::u16string& out) {
  out.clear();
  if (text.empty()) return 1;
  size_t i = 0;
  bool prefixed = false;
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == u':') {
    out.assign(text.substr(0, 2));
    i = 2;
    prefixed = true;
  } else if (text.size() >= 2 && IsSep(text[0]) && IsSep(text[1])) {
    // A long-path name is copied as it stands: no component is checked and "." or ".." is not
    // resolved.
    if (text.substr(0, 4) == kLongPathPrefix) {
      out.assign(text);
      return 0;
    }
    const size_t n = UncPrefixLength(text);
    if (n == 0) return -2;
    out.assign(text.substr(0, n));
    for (char16_t& c : out) {
      if (c == u'/') c = u'\\';
    }
    i = n;
    prefixed = true;
  }
  bool rooted = false;
  // Takes just one separator. A second one leaves an empty component, so "C:\\a" ends with -3.
  if (i < text.size() && IsSep(text[i])) {
    out.push_back(u'\\');
    ++i;
    rooted = true;
  }
  // sep remembers whether a separator followed the component, so a closing "\" survives: "a/b/"
  // becomes "a\b\", and "a\b\.." becomes "a\".
  struct Part {
    std::u16string_view name;
    bool sep;
  };
  std::vector<Part> parts;
  bool wild = false;
  bool leadingDot = false;
  while (i < text.size()) {
    size_t k = i;
    while (k < text.size() && !IsSep(text[k])) ++k;
    const std::u16string_view part = text.substr(i, k - i);
    const bool sep = k < text.size();
    const int code = CheckPathPart(part);
    if (code == -10) {  // "."
      // A "." is kept only at the start of a plain relative path, as in ".\a". After a drive,
      // share or root it is dropped, "C:\.\a" giving "C:\a", and with relativeStart it is refused.
      if (parts.empty()) {
        if (relativeStart) return -9;
        if (!prefixed && !rooted) {
          parts.push_back({part, sep});
          leadingDot = true;
        }
      }
    } else if (code == -11) {  // ".."
      // Nothing is left to remove, so the path would climb above its start: "C:\a\..\.." removes
      // "a" and then ends here with -9.
      if (parts.empty() && (relativeStart || prefixed || rooted)) return -9;
      // In a plain relative path a ".." stays when no named folder precedes it: "a\..\..\b"
      // becomes "..\b". A leading "." is no folder that could be removed, so ".\.." keeps both
      // parts.
      const bool keep =
          parts.empty() || parts.back().name == u".." || (leadingDot && parts.size() == 1);
      if (keep) {
        parts.push_back({part, sep});
      } else {
        parts.pop_back();
      }
    } else if (code < 0) {
      return code;
    } else {
      wild = wild || code == 2;
      parts.push_back({part, sep});
    }
    i = sep ? k + 1 : k;
  }
  for (const Part& p : parts) {
    out.append(p.name);
    if (p.sep) out.push_back(u'\\');
  }
  // "a*" returns 2; "a\.." returns 1, since nothing remains of it.
  return (wild ? 2 : 0) + (out.empty() ? 1 : 0);
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  while (!folder.empty() && IsSep(folder.back())) folder.remove_suffix(1);
  while (!name.empty() && IsSep(name.front())) name.remove_prefix(1);
  std::u16string out(folder);
  // An empty folder adds no separator, which would turn the relative name into a rooted one.
  if (!out.empty() && out.back() != u':') out.push_back(u'\\');
  out.append(name);
  return out;
}

// True also for "C:a", ".\a" and "..\a", which name their own starting point. Only "\" is tested
// here, so "/a" gives false.
bool IsAbsolutePath(std::u16string_view text) {
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == u':') return true;
  if (!text.empty() && text[0] == u'\\') return true;
  return text.substr(0, 2) == u".\\" || text.substr(0, 3) == u"..\\";
}

std::u16string LongPathName(std::u16string_view name) {
  // The classic Win32 limit of 260 characters includes the closing NUL, which leaves 259 for the
  // name.
  if (name.size() > 259 && name.substr(0, 4) != kLongPathPrefix) {
    return std::u16string(kLongPathPrefix) + std::u16string(name);
  }
  return std::u16string(name);
}

// The result is a view into path and is valid only as long as that text. "C:b" gives "C:", and a
// bare name gives an empty view.
std::u16string_view FolderPart(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\:");
  return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut + 1);
}

// Slot 0 holds the process's current folder, slots 1 to 26 those of drives A to Z. This must run
// before ExpandPath, which reads only these copies; until then every drive counts as absent.
void TZXDriveFolders::FreezeFolders() {
  FFolders[0] = port::CurrentFolder();
  for (int d = 0; d < 26; ++d) FFolders[d + 1] = port::DriveFolder(static_cast<char16_t>(u'A' + d));
}

std::u16string TZXDriveFolders::CurrentFolder(char16_t letter) const {
  const char16_t up = Upper(letter);
  return (up >= u'A' && up <= u'Z') ? FFolders[up - u'A' + 1] : std::u16string();
}

int TZXDriveFolders::AddToPath(std::u16string& joined, std::u16string_view base,
                               std::u16string_view name) const {
  // Built in a string of its own, so joined may be the same string as base or name although
  // CleanPath clears it first.
  const std::u16string path = JoinPath(base, name);
  if (path.substr(0, 4) == kLongPathPrefix) {
    joined = path;
    return 0;
  }
  return CleanPath(path, true, joined);
}

// Resolves text by its PathKind against the frozen folders. Whatever starts at ">>" is set aside
// unchecked and appended again at the end, even after an error, so the code decides whether full
// is usable. text must not point into full, which is overwritten before that.
int TZXDriveFolders::ExpandPath(std::u16string& full, std::u16string_view text) const {
  std::u16string_view after;
  const size_t split = text.find(u">>");
  if (split != std::u16string_view::npos) {
    after = text.substr(split);
    text = text.substr(0, split);
  }
  int r;
  switch (PathKind(text)) {
    case 2: r = CleanPath(text, false, full); break;
    case 3: {
      const std::u16string folder = CurrentFolder(text[0]);
      if (folder.empty()) {
        full.clear();
        r = -1;  // an absent drive
      } else {
        r = AddToPath(full, folder, text.substr(2));
      }
      break;
    }
    // The first two characters of the process folder supply the drive: with "C:\work\", "\a"
    // becomes "C:\a".
    case 4: r = CleanPath(ProcessFolder().substr(0, 2) + std::u16string(text), false, full); break;
    case 5: r = AddToPath(full, ProcessFolder(), text); break;
    case 6:
      full.assign(text);
      r = 0;
      break;
    case 7:
      full = port::ExpandUNC(text);
      r = full.empty() ? -2 : 0;
      break;
    default: r = -2; break;
  }
  if (r == 1) r = -1;  // nothing left of the text: no folder to extract into
  full.append(after);
  return r;
}

}  // namespace zorn::zip
