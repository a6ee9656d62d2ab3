// Loading the archive named by ZipFileName, the current reader, the visible entry list.
#include "zip/ZXLister.h"

#include <algorithm>

#include "zip/ZXWild.h"

namespace zorn::zip {
namespace {

// Keeps one current archive reader and the list of its visible entries, and loads archives into
// it. A reader reports its entries through FOnChange, and TakeEntry numbers, lists and hashes each
// visible one. FRecList only points at entries the reader owns, so the list is cleared before a
// reader is replaced. FLockKey counts those replacements, which is how a TZXExtEntry handed out
// earlier notices that its entry is gone.
constexpr int ZX_UNIT = 7;

}  // namespace

// The key is compared before FEntry is ever followed, since after a change of reader that pointer
// may dangle. The lister itself must outlive the handle.
bool TZXExtEntry::Valid() const { return FLister && FEntry && FLister->FLockKey == FLockKey; }
std::u16string TZXExtEntry::FileName() const { return Valid() ? FEntry->FileName() : u""; }
std::u16string TZXExtEntry::FileComment() const { return Valid() ? FEntry->FileComment() : u""; }
uint64_t TZXExtEntry::CompressedSize() const { return Valid() ? FEntry->CompressedSize() : 0; }
uint64_t TZXExtEntry::UncompressedSize() const { return Valid() ? FEntry->UncompressedSize() : 0; }
uint32_t TZXExtEntry::CRC32() const { return Valid() ? FEntry->CRC32() : 0; }
uint16_t TZXExtEntry::CompressionMethod() const {
  return Valid() ? FEntry->CompressionMethod() : 0;
}
uint32_t TZXExtEntry::DateTime() const { return Valid() ? FEntry->DateTime() : 0; }
bool TZXExtEntry::Encrypted() const { return Valid() && FEntry->Encrypted(); }
TZXEncodingOpts TZXExtEntry::Encoded() const { return Valid() ? FEntry->IsEncoded() : ZeoAuto; }
uint16_t TZXExtEntry::Flag() const { return Valid() ? FEntry->Flag() : 0; }
uint32_t TZXExtEntry::ExtFileAttrib() const { return Valid() ? FEntry->ExtFileAttrib() : 0; }
uint64_t TZXExtEntry::RelOffLocalHdr() const { return Valid() ? FEntry->RelOffLocalHdr() : 0; }
uint32_t TZXExtEntry::StatusBits() const { return Valid() ? FEntry->FStatusBits : 0; }
int TZXExtEntry::ExtIndex() const { return Valid() ? FEntry->FExtIndex : 0; }
bool TZXExtEntry::IsDirOnly() const { return Valid() && FEntry->IsDirOnly(); }

TZXLister::TZXLister(TZXEvents& events) : TZXBody(events) {}

TZXLister::~TZXLister() {
  FRecList.clear();
  FCurrent.reset();
}

void TZXLister::FireDirUpdate() {
  FEvents.DirUpdate();
}

void TZXLister::ClearList() {
  FRecList.clear();
  FStatusBits = 0;
  FDirOnlyCount = 0;
  if (FCurrent) FCurrent->HTClear();
}

// Status bits are merged even from folder entries that stay hidden. With folders hidden, the
// entries "a/", "a/b" and "c" get the indexes -1, 0 and 1, and FDirOnlyCount becomes 1.
void TZXLister::TakeEntry(TZXEntryReader& e) {
  FStatusBits |= e.FStatusBits;
  if (e.StatusBit(zsbDirOnly) && !FUseDirOnlyEntries) {
    ++FDirOnlyCount;
    e.FExtIndex = -1;
    return;
  }
  e.FExtIndex = static_cast<int>(FRecList.size());
  FRecList.push_back(&e);
  FCurrent->HTAdd(&e, true);
  FEvents.NewName(e.FExtIndex);
}

void TZXLister::OnReaderChange(TZCChanges change, TZXEntryReader* entry) {
  switch (change) {
    case ZccBegin:
      ClearList();
      // Sized for the entries to come (never above 65,537 buckets), so that adding them stays
      // linear; a fixed first size would make long chains of a large directory.
      if (FCurrent) {
        FCurrent->HTAutoSize(static_cast<size_t>(std::max<int64_t>(FCurrent->FTotalEntries, 0)));
      }
      break;
    case ZccAdd: TakeEntry(*entry); break;
    case ZccEnd: FireDirUpdate(); break;
  }
}

TZXZipReader& TZXLister::Current() {
  // An invalid reader is replaced as well as a missing one, so calling this can empty the list and
  // end the validity of entries handed out.
  if (!FCurrent || (FCurrent->FInfo & zfi_Invalid))
    SetCurrent(std::make_unique<TZXZipReader>(*this));
  return *FCurrent;
}

void TZXLister::SetCurrent(std::unique_ptr<TZXZipReader> reader) {
  if (FCurrent) FCurrent->File_Close();
  ClearList();
  FCurrent = std::move(reader);
  if (FCurrent) {
    FCurrent->FOnChange = [this](TZCChanges c, TZXEntryReader* e) { OnReaderChange(c, e); };
  }
  // Counted up for a null reader too, so handles lapse as soon as the old archive is dropped.
  ++FLockKey;
  Refresh();
}

void TZXLister::Refresh() {
  ClearList();
  // Announced twice: here with the list empty, and again once it is refilled.
  FireDirUpdate();
  if (FCurrent) {
    for (auto& e : FCurrent->FEntries) TakeEntry(*e);
  }
  FireDirUpdate();
}

void TZXLister::ClearCachedNames() {
  if (FCurrent) {
    for (auto& e : FCurrent->FEntries) e->ClearCachedName();
  }
  Refresh();
}

// With load options other than full or silent, only the name is stored and the list emptied; the
// reader stays as it was.
void TZXLister::Set_ZipFileName(const std::u16string& name, TZXLoadOpts load) {
  ClearList();
  FExtStream = nullptr;
  FZipFileName = name;
  if (load == ZloFull || load == ZloSilent) {
    const int r = LoadZip(name, load == ZloSilent);
    if (r < 0) ShowError(r);
  }
}

int TZXLister::LoadZip(const std::u16string& name, bool noEvent) {
  // Dropping the old reader first makes Current() below build a fresh one. An empty name therefore
  // ends with no reader and the result 0.
  SetCurrent(nullptr);
  int r = 0;
  if (!name.empty()) {
    TZXZipReader& reader = Current();
    reader.FExtStream = FExtStream;
    reader.FReqFileName = name;
    reader.FArchiveName = name;
    r = reader.OpenZip(false, false);
  }
  if (r >= 0) {
    if (FCurrent) FCurrent->File_Close();
    FReload = ZlrLoaded;
  } else if (MsgIdOf(r) == ZS_NoInFile) {
    // A missing archive is reported but counts as success for the caller; FReload is left
    // unchanged.
    ReportMessage(r, u"");
    r = 0;
  }
  if (!noEvent) FireDirUpdate();
  return r;
}

int TZXLister::List() { return LoadZip(FZipFileName, false); }

TZXZipReader& TZXLister::CurrentZip(bool mustExist, bool) {
  if (FZipFileName.empty()) RaiseError(ZX_ERR(ZS_NoZipSpecified));
  TZXZipReader& reader = Current();
  if (mustExist && !(reader.FInfo & zfi_Loaded)) RaiseError(ZX_ERR(ZS_NoValidZip));
  return reader;
}

TZXEntryReader* TZXLister::Find(std::u16string_view pattern, int& index) {
  TZXEntryReader* e =
      FCurrent ? FCurrent->SearchName(pattern, HasWildcards(pattern), index) : nullptr;
  // On return index is the position in the visible list, not in directory order, and -1 when
  // nothing was found.
  index = e ? e->FExtIndex : -1;
  return e;
}

TZXExtEntry TZXLister::GetDirEntry(int index) {
  if (index < 0 || index >= Count()) {
    // The message gets the index asked for and the highest valid one, which is -1 for an empty
    // list. The entry returned then has no lister, so it answers zero values.
    ReportMsg(ZS_RangeError, {int64_t{index}, int64_t{Count() - 1}});
    return {};
  }
  return TZXExtEntry(this, FLockKey, FRecList[static_cast<size_t>(index)]);
}

void TZXLister::AfterLoad() {
  if (FCurrent) FCurrent->File_Close();
  // A cancelled operation overrides whatever reload was asked for: the reader and its list are
  // dropped.
  if (FCancel != 0) FReload = ZlrClear;
  if (FReload == ZlrClear) {
    SetCurrent(nullptr);
    FireDirUpdate();
  } else if (FReload == ZlrAny || FReload == ZlrReload) {
    (void)LoadZip(FZipFileName, false);
    if (FCurrent) FCurrent->File_Close();
  }
  if (FReload > ZlrClear && FCurrent) FCurrent->FInfo &= ~zfi_DidLoad;
}

void TZXLister::ResetLister() {
  FReload = ZlrNone;
  // The selection is cleared before Current() runs, which may put a new reader in place of an
  // invalid one.
  if (FCurrent) FCurrent->ClearSelection();
  Current();
}

}  // namespace zorn::zip
