// The body's archive layer: the current archive reader, the visible entry list (folder
// entries hidden unless asked for) and loading an archive when its name is set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zip/ZXBody.h"
#include "zip/ZXZipReader.h"

namespace zorn::zip {

class TZXLister;

// A visible entry as the component hands it out. It answers for its entry while the
// archive it came from is current; after a new archive was loaded it answers zero values.
class TZXExtEntry {
 public:
  TZXExtEntry() = default;
  TZXExtEntry(TZXLister* lister, int lockKey, TZXEntryReader* entry)
      : FLister(lister), FLockKey(lockKey), FEntry(entry) {}
  bool Valid() const;
  TZXEntryReader* Entry() const { return Valid() ? FEntry : nullptr; }
  std::u16string FileName() const;
  std::u16string FileComment() const;
  uint64_t CompressedSize() const;
  uint64_t UncompressedSize() const;
  uint32_t CRC32() const;
  uint16_t CompressionMethod() const;
  uint32_t DateTime() const;
  bool Encrypted() const;
  TZXEncodingOpts Encoded() const;
  uint16_t Flag() const;
  uint32_t ExtFileAttrib() const;
  uint64_t RelOffLocalHdr() const;
  uint32_t StatusBits() const;
  int ExtIndex() const;
  bool IsDirOnly() const;

 private:
  TZXLister* FLister = nullptr;
  int FLockKey = 0;
  TZXEntryReader* FEntry = nullptr;
};

class TZXLister : public TZXBody {
 public:
  explicit TZXLister(TZXEvents& events);
  ~TZXLister() override;

  void Set_ZipFileName(const std::u16string& name, TZXLoadOpts load);
  [[nodiscard]] int LoadZip(const std::u16string& name, bool noEvent);
  [[nodiscard]] int List();
  int Count() const { return static_cast<int>(FRecList.size()); }
  TZXZipReader& Current();
  void SetCurrent(std::unique_ptr<TZXZipReader> reader);
  bool HasCurrent() const { return FCurrent != nullptr; }
  void Refresh();
  TZXZipReader& CurrentZip(bool mustExist, bool safePart);
  TZXEntryReader* Find(std::u16string_view pattern, int& index);
  TZXExtEntry GetDirEntry(int index);
  void AfterLoad();
  // Discards every cached name and rebuilds the visible list (a new name encoding).
  void ClearCachedNames();
  // Run's reset before an operation: nothing selected, a reader present.
  void ResetLister();

  std::unique_ptr<TZXZipReader> FCurrent;
  std::vector<TZXEntryReader*> FRecList;
  std::u16string FZipFileName;
  bool FUseDirOnlyEntries = false;
  TZXReloads FReload = ZlrNone;
  int FLockKey = 0;
  int FDirOnlyCount = 0;
  uint32_t FStatusBits = 0;
  TZXStream* FExtStream = nullptr;

 private:
  void OnReaderChange(TZCChanges change, TZXEntryReader* entry);
  void TakeEntry(TZXEntryReader& entry);
  void ClearList();
  void FireDirUpdate();
};

}  // namespace zorn::zip
