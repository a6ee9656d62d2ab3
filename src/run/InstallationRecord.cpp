// The installation record's text format and its reader.
#include "run/InstallationRecord.h"

#include <charconv>
#include <set>

#include "base/utf.h"
#include "deploy/CommandLine.h"
#include "release/ReleaseFormats.h"

namespace zorn::run {
namespace {

// Turns an installation record into tab-separated UTF-8 lines and back, and merges an earlier
// record into a newer one. The writer and the reader share the item names and the order of fields,
// so a change to one needs the same change in the other. The reader takes the text line by line,
// splits each line at its tabs, stores the values and refuses the whole text at the first fault.
// The merge and the check of controls compare paths through the same ASCII folding.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  // An empty line still gives one empty field, so the reader may use f[0] unchecked; "a", a tab
  // and nothing more gives "a" and an empty second field.
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == line.npos ? line.npos : tab - start));
    if (tab == line.npos) return fields;
    start = tab + 1;
  }
}

// "C:\..." or "\\server\share\...": a path that names the same file whatever the current
// folder; the record holds no other.
bool IsFullPath(std::u16string_view path) {
  // "C:file" and "\folder" fail here, because both depend on the current drive or folder.
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') {
    const char16_t drive = path[0];
    return (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
  }
  return path.size() > 2 && path.starts_with(u"\\\\");
}

// A Windows path with its ASCII letters in capitals, as the record compares paths.
std::u16string FoldedPath(std::u16string_view path) {
  std::u16string folded(path);
  // 'a' (97) becomes 'A' (65); letters outside ASCII stay as they are, so they must match exactly.
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return folded;
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
  // Folding never changes the length, so paths of different lengths are told apart without making
  // the two copies.
  return a.size() == b.size() && FoldedPath(a) == FoldedPath(b);
}

}  // namespace

std::string FormatInstallationRecord(const InstallationRecord& record) {
  std::string text = std::string(kInstallationRecordHeader) + "\n";
  auto line = [&text](std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
      if (!first) text += '\t';
      text += field;
      first = false;
    }
    text += '\n';
  };
  line({"program", Utf16ToUtf8(deploy::ProgramNameOf(record.program))});
  line({"folder", Utf16ToUtf8(record.programDir)});
  // The modules folder, the configuration file and the link are optional. An empty one gets no
  // line at all, since the reader would refuse an empty field as not a full path.
  if (!record.modulesDir.empty()) line({"modules", Utf16ToUtf8(record.modulesDir)});
  if (!record.configFile.empty()) line({"config", Utf16ToUtf8(record.configFile)});
  if (!record.link.empty())
    line({"link", Utf16ToUtf8(record.link), Utf16ToUtf8(record.linkTarget)});
  for (const RecordedFile& file : record.files)
    line({"file", std::to_string(file.content.size),
          Utf16ToUtf8(release::DigestText(file.content.digest)), Utf16ToUtf8(file.path)});
  // Controls must come after the files: the reader accepts a control only when its file line has
  // already been read.
  for (const std::u16string& control : record.controls) line({"control", Utf16ToUtf8(control)});
  return text;
}

std::optional<InstallationRecord> ParseInstallationRecord(std::string_view text,
                                                          std::u16string& error) {
  InstallationRecord record;
  // Counted up before each line is read, so the first line is 1. Faults found after the loop carry
  // the last line's number, or 0 for an empty text.
  size_t number = 0;
  auto fail = [&](std::u16string_view why) {
    error = u"line " + U16(std::to_string(number)) + u": " + std::u16string(why);
    return std::nullopt;
  };
  bool header = false;
  bool folder = false;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    // The writer ends every line with a line break, so a last line without one was cut off and is
    // refused even if its fields would parse.
    if (end == text.npos) return fail(u"the record ends in the middle of a line");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!header) {
      // The whole line must match, the version digit included, so a record in another format
      // version is refused.
      if (line != kInstallationRecordHeader) return fail(u"not an installation record");
      header = true;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    const std::string_view item = f[0];
    // The paths of this line are gathered here so that one check after the branches covers every
    // kind of item.
    std::vector<std::u16string> paths;
    auto path = [&](size_t i) {
      std::u16string p = U16(f[i]);
      paths.push_back(p);
      return p;
    };
    if (item == "program" && f.size() == 2) {
      // The index starts at -1, so a value of 0 or more means that an earlier line has set it.
      if (record.program >= 0) return fail(u"a second program");
      record.program = deploy::ProgramIndexOfName(U16(f[1]));
      if (record.program < 0) return fail(u"an unknown program");
      continue;
    } else if (item == "folder" && f.size() == 2) {
      record.programDir = path(1);
      folder = true;
    } else if (item == "modules" && f.size() == 2) {
      record.modulesDir = path(1);
    } else if (item == "config" && f.size() == 2) {
      record.configFile = path(1);
    } else if (item == "link" && f.size() == 3) {
      record.link = path(1);
      record.linkTarget = path(2);
    } else if (item == "file" && f.size() == 4) {
      RecordedFile file;
      const auto [next, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(),
                                              file.content.size);
      // from_chars stops at the first character that is no digit, so "12x" converts to 12 with
      // `next` on the x; only a stop at the field's end counts. A number too large for the field
      // comes back as an error in `ec`.
      if (f[1].empty() || ec != std::errc() || next != f[1].data() + f[1].size())
        return fail(u"a file's size is not a number");
      const auto digest = release::ParseDigestText(f[2]);
      if (!digest) return fail(u"a file's digest is not 64 hex digits");
      file.content.digest = *digest;
      file.path = path(3);
      record.files.push_back(std::move(file));
    } else if (item == "control" && f.size() == 2) {
      const std::u16string control = path(1);
      bool recorded = false;
      for (const RecordedFile& file : record.files) recorded = recorded || SamePath(file.path, control);
      if (!recorded) return fail(u"a control that is not a recorded file");
      record.controls.push_back(control);
    } else {
      return fail(u"an unknown item or a wrong number of fields");
    }
    // The values are already stored by now, but a failure returns nullopt and drops the whole
    // record with them.
    for (const std::u16string& p : paths)
      if (!IsFullPath(p)) return fail(u"not a full path");
  }
  if (!header) return fail(u"an empty record");
  if (record.program < 0 || !folder) return fail(u"no program or no folder");
  return record;
}

void CarryOverUnchangedFiles(const InstallationRecord& earlier, InstallationRecord& record,
                             const ContentNow& now) {
  std::set<std::u16string> listed, controls;
  for (const RecordedFile& file : record.files) listed.insert(FoldedPath(file.path));
  for (const std::u16string& control : record.controls) controls.insert(FoldedPath(control));
  for (const RecordedFile& file : earlier.files) {
    const std::u16string folded = FoldedPath(file.path);
    // The cheap look at the list comes first, so `now` is not called for a file the new record
    // has. A nullopt from `now` differs from any content, so a file that is gone is skipped too.
    if (listed.count(folded) || now(file.path) != file.content) continue;
    record.files.push_back(file);
    listed.insert(folded);
    for (const std::u16string& control : earlier.controls) {
      // insert answers false for a control the new record already lists, which keeps it from being
      // added twice.
      if (FoldedPath(control) == folded && controls.insert(folded).second)
        record.controls.push_back(control);
    }
  }
}

}  // namespace zorn::run
