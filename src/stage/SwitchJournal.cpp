// Writing, reading and completing the journal of a switch.
#include "stage/SwitchJournal.h"

#include <charconv>
#include <vector>

#include "base/Error.h"
#include "base/utf.h"
#include "release/Crypto.h"
#include "util/LocalFile.h"

namespace zorn::stage {
namespace {

// Turns a list of staged files into journal text and back, and finishes a switch that an ended run
// left behind. WriteJournal puts JournalText's output in place; on a later run CompleteJournal
// reads it, lets ParseJournal accept or refuse it as a whole, then settles each entry on its own.
// Writer and parser share kHeader and the tab-separated layout, so a change to one needs the same
// change in the other.
constexpr std::string_view kHeader = "zorn switch journal 1\n";
constexpr size_t kMaxJournal = 64 * 1024 * 1024;

// Empty parts are kept: "a,,b" split at a comma gives three parts, and an empty text gives one
// empty part. The views point into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t k = 0; k <= text.size(); ++k) {
    if (k == text.size() || text[k] == separator) {
      parts.push_back(text.substr(start, k - start));
      start = k + 1;
    }
  }
  return parts;
}

// Index where the file name begins: 7 for C:\app\x.dll, 0 for a path without a folder, the path's
// length when it ends in a separator.
size_t NameStart(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? 0 : cut + 1;
}

// A staged file the journal may name: an own new file in the folder of its target.
bool Swappable(const StagedFile& file) {
  const size_t staged = NameStart(file.staged);
  const size_t target = NameStart(file.target);
  if (staged == 0 || target == 0 || target == file.target.size()) return false;
  return fs::IsOwnNewFile(std::u16string_view(file.staged).substr(staged)) &&
         fs::FoldedName(std::u16string_view(file.staged).substr(0, staged)) ==
             fs::FoldedName(std::u16string_view(file.target).substr(0, target));
}

// Whether the staged file is still what was written: its size, and its digest when known.
bool StillAsWritten(const StagedFile& file) {
  // The size is compared first, which spares reading and hashing a file that already differs.
  if (fs::FileSize(file.staged) != static_cast<int64_t>(file.size)) return false;
  if (!file.digest) return true;
  try {
    fs::HeldFile held(file.staged);
    release::Sha256 sha;
    std::vector<char> buffer(256 * 1024);
    while (const size_t n = held.Read(buffer.data(), buffer.size())) sha.Update(buffer.data(), n);
    return sha.Finish() == *file.digest;
  } catch (const Error&) {
    // A file that cannot be read counts as changed, so it is never put in place.
    return false;
  }
}

}  // namespace

std::string JournalText(const std::vector<StagedFile>& files) {
  std::string text(kHeader);
  for (const StagedFile& file : files) {
    text += std::to_string(file.size) + "\t" +
            (file.digest ? Utf16ToUtf8(release::DigestText(*file.digest)) : "-") + "\t" +
            Utf16ToUtf8(file.staged) + "\t" + Utf16ToUtf8(file.target) + "\n";
  }
  return text;
}

std::optional<std::vector<StagedFile>> ParseJournal(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  std::vector<StagedFile> files;
  if (text.empty()) return files;
  if (!text.ends_with('\n')) return std::nullopt;  // cut short
  // Without this, Split would return an empty last line, and the four-field check would refuse
  // every journal.
  text.remove_suffix(1);
  for (std::string_view line : Split(text, '\n')) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() != 4 || fields[2].empty() || fields[3].empty()) return std::nullopt;
    StagedFile file;
    const auto [end, error] =
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), file.size);
    // The end check refuses trailing characters: "12x" parses as 12 but stops before the x.
    if (error != std::errc() || end != fields[0].data() + fields[0].size()) return std::nullopt;
    if (fields[1] != "-") {
      file.digest = release::ParseDigestText(fields[1]);
      if (!file.digest) return std::nullopt;
    }
    file.staged = Utf8ToUtf16(fields[2]);
    file.target = Utf8ToUtf16(fields[3]);
    if (!Swappable(file)) return std::nullopt;
    files.push_back(std::move(file));
  }
  return files;
}

std::optional<std::u16string> WriteJournal(const std::u16string& path,
                                           const std::vector<StagedFile>& files) {
  // Writing under another name means a failure here leaves any journal already at the path
  // untouched.
  const std::u16string written = fs::OwnName(path);
  try {
    const std::string text = JournalText(files);
    localfile::FileWriter writer(written);
    writer.Write(text.data(), text.size());
    writer.Close(true);
  } catch (const Error& e) {
    (void)fs::RemoveFile(written);
    return e.Message();
  }
  // No replacement at the restart: the journal has to be in place before the first swap begins.
  const fs::Replacement placed = fs::ReplaceInOneStep(written, path, false);
  if (!placed) {
    (void)fs::RemoveFile(written);
    return placed.Text();
  }
  // Makes the rename itself durable, since flushing the file's contents does not cover its folder
  // entry.
  fs::FlushFolder(path.substr(0, NameStart(path)));
  return std::nullopt;
}

Completion CompleteJournal(const std::u16string& path, bool restartAllowed) {
  Completion done;
  std::optional<std::string> text;
  try {
    text = localfile::ReadSmallFile(path, kMaxJournal);
  } catch (const Error& e) {
    // A journal that cannot be read is reported as found and kept, so a later run can try again.
    done.found = true;
    done.journalKept = true;
    done.problems.push_back(e.Message());
    return done;
  }
  if (!text) return done;
  done.found = true;
  const std::optional<std::vector<StagedFile>> files = ParseJournal(*text);
  if (!files) {
    done.damaged = true;
    (void)fs::RemoveFile(path);
    return done;
  }
  for (const StagedFile& file : *files) {
    // With three entries and a run ended after its first swap, the first counts as alreadyInPlace
    // and the other two are switched now.
    if (!fs::Exists(file.staged)) {
      if (fs::Exists(file.target)) {
        ++done.alreadyInPlace;
      } else {
        done.problems.push_back(file.target + u": the new file is gone");
      }
      continue;
    }
    if (!StillAsWritten(file)) {
      (void)fs::RemoveFile(file.staged);
      done.problems.push_back(file.target + u": the new file was changed; the old one stays");
      continue;
    }
    const fs::Replacement placed = fs::ReplaceInOneStep(file.staged, file.target, restartAllowed);
    if (!placed) {
      // One failed swap keeps the whole journal; entries switched in this pass then count as
      // already in place next time.
      done.journalKept = true;
      done.problems.push_back(placed.Text());
      continue;
    }
    ++done.switched;
    done.restartNeeded = done.restartNeeded || placed.RestartNeeded();
    fs::FlushFolder(file.target.substr(0, NameStart(file.target)));
  }
  // Changed or vanished files do not keep the journal, because another run could not complete them
  // either.
  if (!done.journalKept) (void)fs::RemoveFile(path);
  return done;
}

}  // namespace zorn::stage
