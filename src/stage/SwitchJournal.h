// The journal of a switch: the swaps a run is about to make, written and flushed before the
// first, so that a run ended during the switch is completed by the next one. One line per
// swap after a header, UTF-8: "<size>\t<SHA-256 in hex, or ->\t<staged file>\t<target>".
// Written under an own name beside its place and renamed into place: a journal that is there
// is whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stage/StagedRelease.h"

namespace zorn::stage {

// The journal's name in the work folder.
inline constexpr char16_t kJournalName[] = u"zorn_Switch.journal";

std::string JournalText(const std::vector<StagedFile>& files);
// The swaps of a journal's text; nullopt when it is not one (a damaged file). A line whose
// staged file is not an own new file in its target's folder is refused as a whole: a journal
// only ever names those.
std::optional<std::vector<StagedFile>> ParseJournal(std::string_view text);

// Writes the journal durably; the reason when it cannot.
std::optional<std::u16string> WriteJournal(const std::u16string& path,
                                           const std::vector<StagedFile>& files);

// What completing a journal did.
struct Completion {
  bool found = false;        // there was a journal
  bool damaged = false;      // ... that was not one (removed; its files are tidied later)
  size_t switched = 0;       // swaps made now
  size_t alreadyInPlace = 0; // swaps the ended run had made
  bool restartNeeded = false;
  bool journalKept = false;  // a swap failed: the journal stays for the next run
  std::vector<std::u16string> problems;  // one line per file not switched, with the reason
};

// Completes the journal at the path, if there is one: each staged file still there and still
// as written (size and digest) takes its target's place; one that differs is removed and
// named among the problems (its target keeps the old file); one that is gone was switched.
Completion CompleteJournal(const std::u16string& path, bool restartAllowed);

}  // namespace zorn::stage
