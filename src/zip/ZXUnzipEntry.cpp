// One entry to a file: the gate, the base folder, the destination name (renaming, cleaning,
// joining), the overwrite decision, then writing.
#include <algorithm>

#include "zip/ZXPort.h"
#include "zip/ZXUnzipOpr.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 13;

// Changes ASCII letters alone and keeps the length, so a position found in the result is also
// valid in the original text.
std::u16string UpperText(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c -= 32;
  }
  return s;
}

// Replaces every occurrence of old (ignoring case) with new.
std::u16string ReplaceAllNoCase(const std::u16string& text, const std::u16string& from,
                                const std::u16string& to) {
  // The search runs on upper-case copies, the output is taken from the original. "Docs\docs\a.txt"
  // with from "DOCS" and to "x" gives "x\x\a.txt". The text to look for must not be empty, as it
  // would be found at the same place without end; RenameEntry handles that case itself.
  const std::u16string upText = UpperText(text), upFrom = UpperText(from);
  std::u16string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = upText.find(upFrom, pos);
    if (hit == std::u16string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    // Goes on behind the match in the source text, so inserted text is not searched again.
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

// Turns away entries that cannot be decoded before anything is read or created for them.
int TZXUnzipOpr::EntryGate(TZXEntryReader& entry) {
  if (entry.FStatusBits & (zsbIncomplete | zsbDiscard | zsbWithdrawn)) {
    FBody.Inform(u"Invalid zip entry");
    return ZX_ERR(ZS_InvalidEntry);
  }
  // The low byte holds the version times ten: 45 is version 4.5 and passes, 51 is refused and
  // shown as 5.1.
  const int version = entry.VersionNeeded() & 0xFF;
  if (version > 45 || entry.CompressionMethod() >= 9) {
    FBody.InformFmt(
        u"Unsupported zip entry: need version %d.%d or compressed %d",
        {int64_t{version / 10}, int64_t{version % 10}, int64_t{entry.CompressionMethod()}});
    return ZX_ERR(ZS_Unsupported);
  }
  return 0;
}

// The entry's name as it goes below the base folder: without its folders for junkDir.
std::u16string TZXUnzipOpr::StoredName(const std::u16string& name, bool junkDir) {
  if (!junkDir) return name;
  // "a\b\c.txt" becomes "c.txt". A folder's name ends in a backslash and would become empty, so
  // callers leave folders out before they ask for a name without its folders.
  const size_t cut = name.find_last_of(u"\\:");
  return cut == std::u16string::npos ? name : name.substr(cut + 1);
}

// Returns 0 also when the file is written but still waits to take its place; FDeferred then tells
// ExtractEach to count and report it later.
int TZXUnzipOpr::ExtractEntryToFile(std::u16string& destName, TZXEntryReader& entry,
                                    TZXUnzOpts& opts) {
  SetCurrentEntry(entry);
  if (const int r = EntryGate(entry); r != 0) return r;
  FGuage.NewItem(FZName, static_cast<int64_t>(entry.CompressedSize()));
  const bool isFolder = entry.IsDirOnly();
  // Without stored folders there is nothing to create for a folder entry; that counts as success.
  if (opts.FJunkDir && isFolder) {
    FBody.Inform(u"nothing to extract");
    return 0;
  }
  if (FBody.FExtrOptions.Has(ExtrTest)) return TestEntry(entry);

  std::u16string baseDir, joined;
  int r = Destination(FZName, isFolder, opts, true, baseDir, joined, destName);
  if (r != 0) return r;
  FDestPath = joined;
  // The part below the base folder: "C:\out\a\b.txt" under "C:\out\" gives "a\b.txt". It stays
  // empty for an absolute destination, for which Destination clears the base folder.
  if (!baseDir.empty() && joined.starts_with(baseDir)) FDestBelow = joined.substr(baseDir.size());
  // A file still waiting to take this destination first takes it: the overwrite decision
  // is about the file there.
  if (FReplacer.Holds(joined) && (r = CommitWritten(true)) != 0) return r;
  bool exists;
  // An existing folder is no conflict, so the overwrite rules and their event are for files alone.
  if (isFolder) {
    exists = port::DirectoryExists(LongPathName(joined));
  } else if ((r = CheckOverwrite(exists, joined, opts)) != 0) {
    return r;
  }
  if (!FZReader->IsOpen() && (r = FZReader->File_Reopen(ZX_ReadMode)) < 0) return r;
  FDestName = destName;
  if ((r = WriteEntry(baseDir, joined, opts, exists)) != 0) return r;
  if (!FDeferred) {
    FBody.ReportMessage(0, ZXFormat(u"Unzipped file %s of size %d",
                                    {destName, static_cast<int64_t>(entry.UncompressedSize())}));
  }
  return 0;
}

// Works out where an entry goes without creating anything. ExtractEntryToFile and CheckFreeSpace
// share it, so the space is counted for the places the files will take; askEvent is false for the
// latter, so the user's handler is not called twice for one entry. The order is fixed: take the
// stored name, rename it, clean it, then join it to the base folder.
int TZXUnzipOpr::Destination(const std::u16string& name, bool isFolder, TZXUnzOpts& opts,
                             bool askEvent, std::u16string& baseDir, std::u16string& joined,
                             std::u16string& destName) {
  const std::u16string stored = StoredName(name, opts.FJunkDir);
  // The base folder.
  const std::u16string folderText = opts.FFolder.empty() ? u".\\" : opts.FFolder;
  int r = FFolders.ExpandPath(baseDir, folderText);
  if (r < 0) {
    FBody.InformFmt(u"Invalid FileSpec %d \"%s\"", {int64_t{r}, folderText});
    return ZX_PREP(FBody, ZS_InvalidFilename, folderText);
  }
  if (r == 2) return ZX_ERR(ZS_InvalidPath);
  // The closing backslash lets ExtractEntryToFile cut the base folder off as a plain prefix,
  // without matching "C:\output" for "C:\out".
  if (baseDir.empty() || baseDir.back() != u'\\') baseDir.push_back(u'\\');

  // The destination name: never absolute as stored.
  if ((!stored.empty() && IsSep(stored[0])) ||
      (stored.size() >= 2 && stored[1] == u':' &&
       ((stored[0] >= u'A' && stored[0] <= u'Z') || (stored[0] >= u'a' && stored[0] <= u'z')))) {
    // Refuses names such as "\a.txt" and "C:a.txt". The check is on the name as stored, before
    // renaming, so the user's own new name may still be absolute.
    return ZX_PREP(FBody, ZS_InvalidFilename, stored);
  }
  joined = stored;
  if ((r = RenameEntry(joined, baseDir, opts, askEvent)) != 0) return r;
  if ((r = CleanEntryName(joined)) != 0) return r;
  if (joined != stored) {
    destName = name + u" :: " + joined;
    // Whether the entry is a folder was settled from the archive, and the writing depends on it.
    // Renaming "a\b.txt" to "a\b\" would make a folder of a file and is refused.
    const bool joinedIsFolder = !joined.empty() && joined.back() == u'\\';
    if (joinedIsFolder != isFolder) {
      FBody.InformFmt(u"changed file to/from folder: %s %s", {name, joined});
      return ZX_ERR(ZS_NoChangeDir);
    }
  } else {
    destName = name;
  }
  if (IsAbsolutePath(joined)) {
    // An absolute new name stands by itself; the empty base folder tells the caller so.
    baseDir.clear();
  } else {
    std::u16string full;
    if (FFolders.AddToPath(full, baseDir, joined) < 0) {
      return ZX_PREP(FBody, ZS_InvalidFilename, joined);
    }
    joined = full;
  }
  return 0;
}

// The handler is offered the full stored name, even when folders are dropped. The caller's name
// changes only when the handler reports a change and something is left of it after trimming.
int TZXUnzipOpr::AskNewName(const std::u16string& baseDir, std::u16string& name) {
  if (!FBody.Events().HasSetExtName()) return 0;
  std::u16string fileName = FZName;
  bool changed = false;
  FBody.Events().SetExtName(fileName, baseDir, changed);
  if (!changed) return 0;
  FBody.Inform(FZName + u" changed to: \"" + fileName + u"\"");
  // Takes off outer blanks, then one pair of quotes; blanks inside the quotes stay part of the
  // name.
  auto trimmed = std::u16string_view(fileName);
  while (!trimmed.empty() && trimmed.front() == u' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == u' ') trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.front() == u'"') {
    trimmed.remove_prefix(1);
    if (!trimmed.empty() && trimmed.back() == u'"') trimmed.remove_suffix(1);
  }
  // An empty new name is the handler's way to cancel this one entry.
  if (trimmed.empty()) {
    FBody.InformFmt(u"user cancelled: %s", {FZName});
    return ZX_ERR(ZS_EntryCancelled);
  }
  name.assign(trimmed);
  return 0;
}

// The event comes first and the "from::to" text is then applied to its answer, so both can act on
// one name.
int TZXUnzipOpr::RenameEntry(std::u16string& name, const std::u16string& baseDir,
                             TZXUnzOpts& opts, bool askEvent) {
  if (askEvent && !opts.FNFlag) {
    if (const int r = AskNewName(baseDir, name); r != 0) return r;
  }
  const size_t sep = opts.FXArg.find(u"::");
  if (sep != std::u16string::npos) {
    std::u16string from = opts.FXArg.substr(0, sep);
    std::u16string to = opts.FXArg.substr(sep + 2, 2048);
    std::replace(from.begin(), from.end(), u'/', u'\\');
    std::replace(to.begin(), to.end(), u'/', u'\\');
    // With "src::lib", "src\a.c" becomes "lib\a.c", at every place where "src" occurs. With
    // nothing before the colons the text goes in front: "::old/" gives "old\src\a.c". Slashes were
    // turned into backslashes above because the names use those.
    name = from.empty() ? to + name : ReplaceAllNoCase(name, from, to);
  }
  return 0;
}

int TZXUnzipOpr::CleanEntryName(std::u16string& name) {
  // A name with the long-path prefix is taken literally, so it is not cleaned.
  if (name.rfind(kLongPathPrefix, 0) == 0) return 0;
  std::u16string cleaned;
  const int r = CleanPath(name, true, cleaned);
  // Any result but 0 is a refusal, whatever its sign; the name is then left as it was.
  if (r != 0) {
    FBody.InformFmt(u"Invalid filename [%d]: \"%s\"", {int64_t{r < 0 ? -r : r}, name});
    return ZX_PREP(FBody, ZS_InvalidFilename, name);
  }
  name = cleaned;
  return 0;
}

// Returns 0 when the file may be written and sets exists for WriteEntry. It uses FZRec, so
// SetCurrentEntry must have run for this entry.
int TZXUnzipOpr::CheckOverwrite(bool& exists, const std::u16string& joined, TZXUnzOpts& opts) {
  uint64_t existingTime = 0;
  exists = port::FindFirst(joined, existingTime);
  const TZXExtrOpts options = FBody.FExtrOptions;
  if (!exists) {
    // Freshening replaces files that are there and adds none, so a missing file is a reason to
    // skip the entry.
    return options.Has(ExtrFreshen) ? ZX_ERR(ZS_NotFound) : 0;
  }
  uint64_t entryTime = 0;
  port::DosDateTimeToUtc(FZRec->ModifDateTime(), entryTime);
  if (FBody.IsVerbose()) {
    FBody.InformFmt(u"\"%s\" exists = %s file = %s",
                    {joined, port::FileTimeText(existingTime), port::FileTimeText(entryTime)});
  }
  // Equal times count as not newer, so an update leaves a file with the entry's own time alone.
  const bool newer = entryTime > existingTime;
  bool replace;
  if (newer) {
    replace = opts.FOvrOpt == ZmoAlways || opts.FOvrOpt == ZmoNewer;
  } else {
    // ZmoConfirm matches neither rule, so replace stays false and the file is kept unless the
    // event below says otherwise.
    replace = (opts.FOvrOpt == ZmoAlways || opts.FOvrOpt == ZmoOlder) &&
              !options.Has(ExtrFreshen) && !options.Has(ExtrUpdate);
  }
  // The handler is given the answer of the rules as its starting value and has the last word.
  FBody.Events().ExtractOverwrite(joined, newer, replace, FZRec->FExtIndex);
  if (!replace) return ZX_PREP(FBody, ZS_NoOverwrite, joined);
  return 0;
}

}  // namespace zorn::zip
