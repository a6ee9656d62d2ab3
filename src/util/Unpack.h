// UnpackArchive of the utility unit CM_UpdateFunc: unpacks one downloaded ZIP archive into
// a folder with the ZIP extractor component and answers with a success flag.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zip/ZipExtr.h"

namespace zorn {

// Unpacks archivePath into targetFolder (created with its parents when missing) with every
// entry in its stored sub-folder and existing files replaced. password may be empty.
// Takes over the extractor it is given: when it returns, that extractor has been destroyed
// and `extractor` is empty (an empty one: the routine uses an extractor of its own).
// True only when every entry was unpacked: an archive that fails to load, an entry that
// failed or was skipped, or any error the extractor recorded makes it false, except the
// warnings that lose nothing (159 comment length, 160 structure, and 118 to 120: a file
// written whole whose attributes or time could not be set); a directory that was not read
// whole (found elsewhere than the end record says, or fewer entries than it announces)
// makes it false too. When skipped is given, it receives one line for each entry that was
// not unpacked: its name, a colon and the extractor's reason (empty when none was skipped).
// When restartNeeded is given, it receives whether a replaced file that a running program
// still used waits for the next restart to be removed (the installation completes then).
bool UnpackArchive(const std::u16string& archivePath, const std::u16string& targetFolder,
                   const std::u16string& password, std::unique_ptr<zip::TZipExtractor>& extractor,
                   std::u16string* skipped = nullptr, bool* restartNeeded = nullptr);

// What a caller learns of one unpack, and how it may end it early.
struct UnpackWatch {
  // Asked at every step of the extraction; true ends it once the current entry is written
  // (the entries after it are not unpacked).
  std::function<bool()> stopRequested;
  // With a factory, each file is digested as it is written (or read when found equal in use).
  zip::TZXDigesterFactory digest;
  // Staging: every file is written beside its destination and left there (`staged`), no
  // installed file is touched; the caller switches them into place or removes them.
  bool stage = false;
  // Filled by the unpack: what became of each entry it acted on, in order (written,
  // identical to the file already there, or skipped with its reason) ...
  std::vector<zip::TZXEntryOutcome> outcomes;
  // ... one line per entry not unpacked (as `skipped` above) ...
  std::u16string skipped;
  // ... the full path of every file it wrote or found already there (targetFolder + the
  // entry's name), from the outcomes ...
  std::vector<std::u16string> unpacked;
  // ... with `digest` given, the size and digest of each of those files, by its path ...
  std::map<std::u16string, zip::TZXContent> contents;
  // ... with `stage`, the files written and left beside their destinations (also those of an
  // unpack that did not complete: the caller removes them) ...
  std::vector<zip::TZXStagedFile> staged;
  // ... whether the extractor could replace a file in use at the restart (its trust) ...
  bool restartAllowed = false;
  // ... whether a stop request ended it ...
  bool stopped = false;
  // ... whether replaced files in use wait for the next restart to be removed ...
  bool restartNeeded = false;
  // ... and the entries written and the bytes the extraction had to process.
  int entries = 0;
  int64_t bytes = 0;
};

// UnpackArchive as above, reporting to the watch.
bool UnpackArchive(const std::u16string& archivePath, const std::u16string& targetFolder,
                   const std::u16string& password, std::unique_ptr<zip::TZipExtractor>& extractor,
                   UnpackWatch& watch);

// The full path by which an unpack into targetFolder names the file of an entry it writes
// under its own name (as UnpackWatch::unpacked holds it): the folder, a backslash and the
// name with backslashes for slashes.
std::u16string UnpackedPath(const std::u16string& targetFolder, std::u16string name);

}  // namespace zorn
