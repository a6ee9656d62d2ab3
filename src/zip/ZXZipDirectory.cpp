// Directory load, hash table, search and selection.
#include "zip/ZXZipDirectory.h"

#include "zip/ZXBody.h"
#include "zip/ZXWild.h"
#include "zip/ZipRecords.h"

namespace zorn::zip {
namespace {

constexpr int ZX_UNIT = 5;

constexpr int kFirstTableSize = 1283;
constexpr int kTableSizes[] = {61,    131,   257,   389,   521,   641,   769,   1031,
                               1283,  1543,  2053,  2579,  3593,  4099,  5147,  6151,
                               7177,  8209,  10243, 12289, 14341, 16411, 18433, 20483,
                               22521, 24593, 28687, 32771, 40961, 65537};

// "*.*" has to be caught here: WildMatch would demand a dot and miss a name such as "README".
bool IsAll(std::u16string_view pattern) {
  return pattern.empty() || pattern == u"*.*" || pattern == u"*";
}

}  // namespace

TZXZipDirectory::~TZXZipDirectory() { ClearEntries(); }

// The table goes first, because HTClear writes to the entries' chain links and the buckets hold
// plain pointers to entries that are about to be destroyed.
void TZXZipDirectory::ClearEntries() {
  HTClear();
  for (auto& e : FEntries) e->FSelectArgs = nullptr;
  FEntries.clear();
  FSelCount = 0;
}

// Returns an error code when the preconditions fail, but a failure during the load cleans up and
// leaves as an exception. Structure mismatches are only reported, and the load goes on.
int TZXZipDirectory::LoadZip() {
  if (!IsOpen()) return ZX_PREP(FBody, ZS_FileOpen, FArchiveName);
  if (!(FInfo & zfi_Loading)) return ZX_ERR(ZS_UnknownError);
  ClearEntries();
  FLoadedWhole = false;
  if (FOnChange) FOnChange(ZccBegin, nullptr);

  int64_t expected = FCentralOffset;
  bool ok = false;
  try {
    if (FDiskNr != FCentralDiskNo) {
      SeekDisk(FCentralDiskNo, false);
    } else if (!FZ64) {
      // Counts back from the end of the file: with a size of 1000, no comment, a 200-byte
      // directory and a 22-byte end record, the directory should start at 778.
      expected = FFile_Size - (static_cast<int64_t>(FZipComment.size()) + FCentralSize + EOCSize);
    }
    FSOCOfs = expected;
    FSFXOfs = (expected >= 0 && expected <= 0xFFFFFFFF) ? static_cast<uint32_t>(expected) : 0;
    if (FFile_Size == EOCSize) FSFXOfs = 0;
    // The stated offset wins if a central header signature is found there; otherwise the load
    // reads from the computed position.
    if (FCentralOffset != expected) {
      FBody.ShowErrorEx(ZS_ZipStructure, __LINE__, ZX_UNIT);
      CheckSeek(FCentralOffset, 0, ZX_ERR(ZS_ReadZipError));
      uint8_t sig[4];
      CheckRead(sig, 4, ZX_ERR(ZS_CEHBadRead));
      if (GetU32(sig) == CentralFileHeaderSig) FSOCOfs = FCentralOffset;
    }
    CheckSeek(FSOCOfs, 0, ZX_ERR(ZS_ReadZipError));
    FGuage.NewItem(ZP_Loading, FTotalEntries);
    FBody.TraceFmt(u"List - expecting %d files", {FTotalEntries});
    for (int64_t i = 0; i < FTotalEntries; ++i) {
      FEntries.push_back(std::make_unique<TZXEntryReader>(FBody, *this, static_cast<int>(i)));
      TZXEntryReader& e = *FEntries.back();
      const int r = e.Read();
      if (r < 0) FBody.RaiseError(r);
      if (r > 0) FZ64 = true;
      if (FBody.IsTrace()) FBody.TraceFmt(u"List - [%d] \"%s\"", {i, e.FileName()});
      if (FOnChange) FOnChange(ZccAdd, &e);
      // Ends as the lowest local header offset, or the directory start if no entry lies below it.
      if (e.RelOffLocalHdr() < FSFXOfs) FSFXOfs = static_cast<uint32_t>(e.RelOffLocalHdr());
      FGuage.Advance(1);
      FBody.WorkerCheckCancel();
    }
    const bool missing = EntriesMissing();
    if (missing) FBody.ShowErrorEx(ZS_ZipStructure, __LINE__, ZX_UNIT);
    // Must be worked out before FCentralOffset is overwritten with FSOCOfs below, or the
    // comparison would always hold.
    FLoadedWhole = !missing && FSOCOfs == FCentralOffset;
    FInfo = (FInfo & ~uint32_t{1 | 2 | 4}) | zfi_Loaded;
    ok = true;
  } catch (...) {
    // The closing ZccEnd is sent here as well, so a listener that saw ZccBegin gets its end before
    // the exception goes on.
    FGuage.EndBatch();
    FArchiveName.clear();
    FSFXOfs = 0;
    File_Close();
    if (FOnChange) FOnChange(ZccEnd, nullptr);
    throw;
  }
  FGuage.EndBatch();
  if (ok) {
    FCentralOffset = FSOCOfs;
    FSFXOfs = static_cast<uint32_t>(FSFXOfs + (expected - FSOCOfs));
  }
  if (FOnChange) FOnChange(ZccEnd, nullptr);
  return 0;
}

// In a single-part archive every record the end record counts lies in the directory, and
// the directory holds no record beyond them: the count on this part above the total, or a
// central record where the directory's size says it goes on, means entries were left out
// (a 16-bit count that wrapped, a damaged end record).
bool TZXZipDirectory::EntriesMissing() {
  if (FTotalDisks > 1 || FIsMultiPart) return false;
  if (FCentralEntries > FTotalEntries) return true;
  // Positions and sizes come from the archive and may lie near the 64-bit limit: each is
  // checked against the archive's size before it takes part in a sum.
  const int64_t here = Seek(0, 1);
  const int64_t end = FFile_Size;
  if (here < 0 || here > end - 4 || FSOCOfs < 0 || FSOCOfs > end || FCentralSize < 0) {
    return false;
  }
  // The size is compared with the room left, so the sum is formed only when it cannot pass the end
  // of the archive.
  const int64_t directoryEnd = FCentralSize > end - FSOCOfs ? end : FSOCOfs + FCentralSize;
  // With a directory from 778 to 978, stopping at 978 leaves no room for another signature, while
  // stopping at 900 leads to the read below.
  if (here + 4 > directoryEnd) return false;
  uint8_t sig[4];
  return Read(sig, 4) == 4 && GetU32(sig) == CentralFileHeaderSig;
}

bool TZXZipDirectory::ApplySelect(TZXEntryReader& e, TZXSelects how) {
  const bool before = e.StatusBit(zsbSelected);
  const bool after = e.Select(how);
  // The difference is 1, 0 or -1, so selecting an entry that is already selected does not count it
  // twice.
  FSelCount += static_cast<int>(after) - static_cast<int>(before);
  return after;
}

// Goes past ApplySelect, so the counter has to be reset by hand. The entries keep their
// FSelectArgs.
void TZXZipDirectory::ClearSelection() {
  for (auto& e : FEntries) e->SetSelected(false);
  FSelCount = 0;
}

TZXEntryReader* TZXZipDirectory::FirstSelected() const {
  for (const auto& e : FEntries) {
    if (e->Selected()) return e.get();
  }
  return nullptr;
}

// Relies on Index() being the entry's place in FEntries, as LoadZip assigns it. The argument must
// not be null.
TZXEntryReader* TZXZipDirectory::NextSelected(const TZXEntryReader* after) const {
  for (size_t i = static_cast<size_t>(after->Index()) + 1; i < FEntries.size(); ++i) {
    if (FEntries[i]->Selected()) return FEntries[i].get();
  }
  return nullptr;
}

// Builds the table on first need; an existing one is taken as complete, so entries that come later
// have to go through HTAdd. Entries with a negative FExtIndex stay out.
void TZXZipDirectory::EnsureHashTable() {
  if (!FHashTable.empty()) return;
  HTAutoSize(FEntries.size());
  for (auto& e : FEntries) {
    if (e->FExtIndex >= 0) HTAdd(e.get(), true);
  }
}

// afterIndex is a cursor over FExtIndex: start with -1 and pass the last hit's FExtIndex to go on.
// The hashed path returns hits in order only because HTAdd keeps each chain sorted by that index.
// Without a table, or for wildcards, it scans all entries.
TZXEntryReader* TZXZipDirectory::SearchName(std::u16string_view pattern, bool isWild,
                                            int afterIndex) {
  if (!isWild && !FHashTable.empty()) {
    const uint32_t h = HashName(pattern);
    for (TZXEntryReader* m = FHashTable[h % FHashTable.size()]; m; m = m->FHTNext) {
      if (m->FExtIndex > afterIndex && !m->StatusBit(zsbWithdrawn) && m->HTIsSameStr(h, pattern)) {
        return m;
      }
    }
    return nullptr;
  }
  const uint32_t h = isWild ? 0 : HashName(pattern);
  for (auto& e : FEntries) {
    if (e->FExtIndex <= afterIndex || e->StatusBit(zsbWithdrawn)) continue;
    if (isWild ? WildMatch(pattern, e->FileName()) : e->HTIsSameStr(h, pattern)) return e.get();
  }
  return nullptr;
}

// Continues from the entry's place in FEntries rather than its FExtIndex, and scans even when a
// hash table exists.
TZXEntryReader* TZXZipDirectory::SearchNameEx(std::u16string_view pattern, bool isWild,
                                              const TZXEntryReader* after) {
  const uint32_t h = isWild ? 0 : HashName(pattern);
  for (size_t i = after ? static_cast<size_t>(after->Index()) + 1 : 0; i < FEntries.size(); ++i) {
    TZXEntryReader& e = *FEntries[i];
    if (e.FExtIndex < 0 || e.StatusBit(zsbWithdrawn)) continue;
    if (isWild ? WildMatch(pattern, e.FileName()) : e.HTIsSameStr(h, pattern)) return &e;
  }
  return nullptr;
}

// notThis lets a caller ask whether another live entry has the same name as a given one.
TZXEntryReader* TZXZipDirectory::FindName(std::u16string_view name, const TZXEntryReader* notThis) {
  EnsureHashTable();
  if (FHashTable.empty()) return nullptr;
  const uint32_t h = HashName(name);
  for (TZXEntryReader* m = FHashTable[h % FHashTable.size()]; m; m = m->FHTNext) {
    if (m != notThis && !m->StatusBit(zsbWithdrawn) && m->HTIsSameStr(h, name)) return m;
  }
  return nullptr;
}

// Calls act on each live entry that matches and is not rejected, and returns the sum of its
// results. A plain name stops after its first accepted entry, so later duplicates of that name are
// untouched; a rejected one does not end the search.
template <typename Act>
int TZXZipDirectory::ForMatches(std::u16string_view pattern, std::u16string_view reject, Act act) {
  int n = 0;
  auto rejected = [&](TZXEntryReader& e) {
    return !reject.empty() && WildMatch(reject, e.FileName());
  };
  if (IsAll(pattern)) {
    for (auto& e : FEntries) {
      if (!e->StatusBit(zsbWithdrawn) && !rejected(*e)) n += act(*e);
    }
    return n;
  }
  const bool wild = HasWildcards(pattern);
  for (TZXEntryReader* e = SearchName(pattern, wild, -1); e;
       e = SearchName(pattern, wild, e->FExtIndex)) {
    if (rejected(*e)) continue;
    n += act(*e);
    if (!wild) break;
  }
  return n;
}

// Counts the entries that end up selected, so an action that deselects adds nothing, unlike
// SelectFile, which counts every entry it handled.
int TZXZipDirectory::Select(std::u16string_view pattern, TZXSelects how) {
  return ForMatches(pattern, u"", [&](TZXEntryReader& e) { return ApplySelect(e, how) ? 1 : 0; });
}

int TZXZipDirectory::SelectFile(std::u16string_view pattern, std::u16string_view reject,
                                TZXSelects how) {
  return ForMatches(pattern, reject, [&](TZXEntryReader& e) {
    ApplySelect(e, how);
    return 1;
  });
}

int TZXZipDirectory::SelectRec(std::u16string_view pattern, std::u16string_view reject,
                               TZXSelects how, TZXSelectArgs* args) {
  return ForMatches(pattern, reject, [&](TZXEntryReader& e) {
    // A refused entry keeps its selection and arguments and is not counted. Accept is asked only
    // when setting.
    if (how == ZzsSet && args && !args->Accept(e)) return 0;
    if (ApplySelect(e, how)) {
      e.FSelectArgs = args;
    } else {
      e.FSelectArgs = nullptr;
    }
    return 1;
  });
}

// Replaces the former selection. The result adds up the matches per pattern, so an entry hit by
// two patterns counts twice; a negative value is an error.
int TZXZipDirectory::SelectFiles(const std::vector<std::u16string>& want,
                                 const std::vector<std::u16string>& reject) {
  ClearSelection();
  if (want.empty() || FEntries.empty()) return 0;
  const std::u16string rejects = JoinAlternatives(reject);
  std::vector<std::u16string> unmatched;
  int total = 0;
  for (const auto& pattern : want) {
    const int n = SelectFile(pattern, rejects, ZzsSet);
    if (n == 0) {
      unmatched.push_back(pattern);
      // A true result from Skipping ends the loop; patterns already handled keep their selection.
      if (FBody.Skipping(pattern, StNotFound, ZX_ERR(ZS_NoneSelected))) break;
      continue;
    }
    total += n;
    // This pattern alone covered every entry, so the rest can add nothing.
    if (n >= Count()) break;
  }
  if (FSelCount == 0) {
    std::u16string what = JoinAlternatives(unmatched);
    if (!rejects.empty()) what += u" /E:" + rejects;
    return ZX_PREP(FBody, ZS_NoneSelected, what);
  }
  return total;
}

// Returns the first live entry with the same name, or null. If there is one and duplicates are not
// allowed, the new entry is not linked in.
TZXEntryReader* TZXZipDirectory::HTAdd(TZXEntryReader* entry, bool allowDuplicates) {
  if (FHashTable.empty()) FHashTable.assign(kFirstTableSize, nullptr);
  const uint32_t h = entry->Hash();
  TZXEntryReader** head = &FHashTable[h % FHashTable.size()];
  TZXEntryReader* dup = nullptr;
  TZXEntryReader* insertAfter = nullptr;
  for (TZXEntryReader* m = *head; m; m = m->FHTNext) {
    // Linking an entry a second time would corrupt the chain.
    if (m == entry) return dup;  // already in the chain
    if (!dup && !m->StatusBit(zsbWithdrawn) && m->HTIsSame(*entry)) dup = m;
    // Remembers the last entry with a lower index: putting 5 into a chain of 2 and 7 links it
    // after 2, giving 2, 5, 7.
    if (m->FExtIndex < entry->FExtIndex) insertAfter = m;
  }
  if (dup && !allowDuplicates) return dup;
  if (insertAfter) {
    entry->FHTNext = insertAfter->FHTNext;
    insertAfter->FHTNext = entry;
  } else {
    entry->FHTNext = *head;
    *head = entry;
  }
  ++FHTCount;
  return dup;
}

// Below 12000 it takes the first size that is large enough, so 600 gives 641. From there on it
// takes the largest size below the count, so 30000 gives 28687 and chains average slightly over
// one entry. The new table is empty, and a caller must add the entries itself.
void TZXZipDirectory::HTAutoSize(size_t count) {
  int size = kTableSizes[0];
  if (count < 12000) {
    for (int s : kTableSizes) {
      size = s;
      if (static_cast<size_t>(s) >= count) break;
    }
  } else {
    for (int s : kTableSizes) {
      if (static_cast<size_t>(s) < count) size = s;
    }
  }
  HTClear();
  FHashTable.assign(static_cast<size_t>(size), nullptr);
}

// An empty FHashTable is also the sign for EnsureHashTable to build it again.
void TZXZipDirectory::HTClear() {
  for (auto& e : FEntries) e->FHTNext = nullptr;
  FHashTable.clear();
  FHTCount = 0;
}

TZXEntryReader* TZXZipDirectory::HTFirstDup(TZXEntryReader* entry) {
  EnsureHashTable();
  if (FHashTable.empty()) return nullptr;
  for (TZXEntryReader* m = FHashTable[entry->Hash() % FHashTable.size()]; m; m = m->FHTNext) {
    if (m != entry && !m->StatusBit(zsbWithdrawn) && m->HTIsSame(*entry)) return m;
  }
  return nullptr;
}

// Looks only further down the chain, while HTFirstDup starts at the bucket's head. Start with
// HTFirstDup to see duplicates that come before the entry.
TZXEntryReader* TZXZipDirectory::HTNextDup(TZXEntryReader* entry) {
  for (TZXEntryReader* m = entry->FHTNext; m; m = m->FHTNext) {
    if (!m->StatusBit(zsbWithdrawn) && m->HTIsSame(*entry)) return m;
  }
  return nullptr;
}

// Walking the address of each link treats the bucket head and inner links alike. The bucket comes
// from the current hash, so remove an entry before its hash changes.
void TZXZipDirectory::HTRemove(TZXEntryReader* entry) {
  if (FHashTable.empty()) return;
  TZXEntryReader** link = &FHashTable[entry->Hash() % FHashTable.size()];
  while (*link && *link != entry) link = &(*link)->FHTNext;
  if (*link) {
    *link = entry->FHTNext;
    entry->FHTNext = nullptr;
    --FHTCount;
  }
}

// The returned pointer survives later insertions, since the list moves only the owning pointers.
// It ends with FreeSelectArgs or ClearArgsList.
TZXSelectArgs* TZXZipDirectory::AddSelectArgs(std::unique_ptr<TZXSelectArgs> args) {
  FArgsList.insert(FArgsList.begin(), std::move(args));
  return FArgsList.front().get();
}

void TZXZipDirectory::FreeSelectArgs(TZXSelectArgs* args) {
  // Entries hold plain pointers, so they must let go before the object is destroyed.
  for (auto& e : FEntries) {
    if (e->FSelectArgs == args) e->FSelectArgs = nullptr;
  }
  std::erase_if(FArgsList, [&](const auto& p) { return p.get() == args; });
}

void TZXZipDirectory::ClearArgsList() {
  for (auto& e : FEntries) e->FSelectArgs = nullptr;
  FArgsList.clear();
}

}  // namespace zorn::zip
