// The archive's central directory in memory: its entries in directory order, the name hash
// table, searching and selecting by pattern, and the directory load itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip/ZXEntryReader.h"
#include "zip/ZXZipEOC.h"

namespace zorn::zip {

class TZXZipDirectory : public TZXZipEOC {
 public:
  using TZXZipEOC::TZXZipEOC;
  ~TZXZipDirectory() override;

  // Reads the central directory (the archive must be open and the load requested).
  [[nodiscard]] int LoadZip();
  void ClearEntries();
  // The last load read the directory where the end record places it and found every entry
  // the end record announces (a load warning of another kind loses nothing).
  bool LoadedWhole() const { return FLoadedWhole; }
  int Count() const { return static_cast<int>(FEntries.size()); }
  TZXEntryReader* FirstRec() const { return FEntries.empty() ? nullptr : FEntries.front().get(); }

  // Selection.
  void ClearSelection();
  TZXEntryReader* FirstSelected() const;
  TZXEntryReader* NextSelected(const TZXEntryReader* after) const;
  TZXEntryReader* SearchName(std::u16string_view pattern, bool isWild, int afterIndex);
  TZXEntryReader* SearchNameEx(std::u16string_view pattern, bool isWild,
                               const TZXEntryReader* after);
  TZXEntryReader* FindName(std::u16string_view name, const TZXEntryReader* notThis);
  int Select(std::u16string_view pattern, TZXSelects how);
  int SelectFile(std::u16string_view pattern, std::u16string_view reject, TZXSelects how);
  int SelectRec(std::u16string_view pattern, std::u16string_view reject, TZXSelects how,
                TZXSelectArgs* args);
  [[nodiscard]] int SelectFiles(const std::vector<std::u16string>& want,
                                const std::vector<std::u16string>& reject);

  // Hash table.
  TZXEntryReader* HTAdd(TZXEntryReader* entry, bool allowDuplicates);
  void HTAutoSize(size_t count);
  void HTClear();
  TZXEntryReader* HTFirstDup(TZXEntryReader* entry);
  TZXEntryReader* HTNextDup(TZXEntryReader* entry);
  void HTRemove(TZXEntryReader* entry);
  int HTSize() const { return static_cast<int>(FHashTable.size()); }

  // Selection arguments owned by the directory.
  TZXSelectArgs* AddSelectArgs(std::unique_ptr<TZXSelectArgs> args);
  void FreeSelectArgs(TZXSelectArgs* args);
  void ClearArgsList();
  void Invalidate() { FInfo |= zfi_Invalid; }

  std::vector<std::unique_ptr<TZXEntryReader>> FEntries;  // directory order
  std::vector<TZXEntryReader*> FHashTable;
  int FHTCount = 0;
  int FSelCount = 0;
  int64_t FSOCOfs = 0;
  uint32_t FSFXOfs = 0;
  int FOpenRet = 0;
  std::function<void(TZCChanges, TZXEntryReader*)> FOnChange;
  std::vector<std::unique_ptr<TZXSelectArgs>> FArgsList;
  bool FLoadedWhole = false;

 private:
  // Applies how to one entry, keeping FSelCount; true when it ends selected.
  bool ApplySelect(TZXEntryReader& e, TZXSelects how);
  bool EntriesMissing();
  void EnsureHashTable();
  template <typename Act>
  int ForMatches(std::u16string_view pattern, std::u16string_view reject, Act act);
};

}  // namespace zorn::zip
