// The progress record an operation reports through OnProgress, and the gauge through which
// workers report it, applying the component's progress setting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zip/ZXTypes.h"

namespace zorn::zip {

enum class TZXProgressType {
  NewFile,
  ProgressUpdate,
  EndOfItem,
  EndOfBatch,
  TotalFiles2Process,
  TotalSize2Process,
  NewExtra,
  ExtraUpdate
};
using enum TZXProgressType;

// What OnProgress sees. Only Stop may be written (by a handler, to end the batch early).
class TZXProgressDetails {
 public:
  virtual ~TZXProgressDetails() = default;
  TZXProgressType Order() const { return FOrder; }
  const std::u16string& ItemName() const { return FItemName; }
  int ItemNumber() const { return FItemNumber; }
  int64_t ItemSize() const { return FItemSize; }
  int64_t ItemPosition() const { return FItemPosition; }
  int64_t TotalCount() const { return FTotalCount; }
  int64_t TotalSize() const { return FTotalSize; }
  int64_t TotalPosition() const { return FTotalPosition; }
  int64_t BytesWritten() const { return FBytesWritten; }
  int64_t Delta() const { return FDelta; }
  int ItemPerCent() const { return PerCent(FItemPosition, FItemSize); }
  int TotalPerCent() const { return PerCent(FTotalPosition, FTotalSize); }
  bool Stop() const { return FStop; }
  void SetStop(bool v) { FStop = v; }

 protected:
  static int PerCent(int64_t pos, int64_t size) {
    return (pos > 0 && size > 0) ? static_cast<int>(100 * pos / size) : 0;
  }
  TZXProgressType FOrder = NewFile;
  std::u16string FItemName;
  int FItemNumber = 0;
  int64_t FItemSize = 0;
  int64_t FItemPosition = 0;
  int64_t FTotalCount = 0;
  int64_t FTotalSize = 0;
  int64_t FTotalPosition = 0;
  int64_t FBytesWritten = 0;
  int64_t FDelta = 0;
  bool FStop = false;
};

// The body's record: the calls that change it, each firing the change notification.
class TZXProgress : public TZXProgressDetails {
 public:
  std::function<void(TZXProgress&)> OnChange;

  void SetTotalCount(int64_t n);
  void SetTotalSize(int64_t n);
  void NewItem(const std::u16string& name, int64_t size);
  void Advance(int64_t n);
  void EndItem();
  void EndBatch();
  void NewXtraItem(const std::u16string& text, int64_t size);
  void AdvanceXtra(int64_t n);
  void MoreWritten(int64_t n) { FBytesWritten += n; }
  void Written(int64_t n) { FBytesWritten = n; }
  bool InBatch() const { return FInBatch; }

 private:
  void Fire(TZXProgressType order);
  bool FInBatch = false;
};

class TZXBody;

// Workers report progress through a gauge, which applies the body's FShowProgress.
class TZXGuage {
 public:
  explicit TZXGuage(TZXBody& body) : FBody(body) {}
  void SetCount(int64_t n);
  void SetSize(int64_t n);
  void NewItem(const std::u16string& name, int64_t size);
  void NewItem(int msgId, int64_t size);
  void NewXtraItem(TZXtraProgress kind, int64_t size);
  void Advance(int64_t n);
  void AdvanceXtra(int64_t n);
  void EndItem();
  void EndBatch();
  void MoreWritten(int64_t n);
  void Written(int64_t n);
  void Tick();

 private:
  TZXBody& FBody;
};

}  // namespace zorn::zip
