// Progress record calls and the gauge's table of what each progress setting does.
#include "zip/ZXProgress.h"

#include "zip/ZXBody.h"

namespace zorn::zip {

// Keeps the figures of a running operation and tells OnChange of each step, with FOrder saying
// which step it was. Workers call the gauge, which picks by the body's FShowProgress: ZspFull
// passes the calls on to the record, ZspExtra lets only items and their advances through, as extra
// ones, and ZspNone mostly calls the body's KeepAlive instead. The total count has to be set
// before the total size, as setting the count resets the other figures.
void TZXProgress::Fire(TZXProgressType order) {
  FOrder = order;
  if (OnChange) OnChange(*this);
}

void TZXProgress::SetTotalCount(int64_t n) {
  // Assigning only the base part resets the figures and the stop flag but leaves OnChange and
  // FInBatch alone.
  static_cast<TZXProgressDetails&>(*this) = TZXProgressDetails();
  FTotalCount = n;
  Fire(TotalFiles2Process);
}

void TZXProgress::SetTotalSize(int64_t n) {
  FStop = false;
  FTotalSize = n;
  FTotalPosition = FItemSize = FItemPosition = FBytesWritten = 0;
  FItemName.clear();
  FInBatch = true;
  Fire(TotalSize2Process);
}

void TZXProgress::NewItem(const std::u16string& name, int64_t size) {
  // A negative size is a call to end the current item; the item number does not move.
  if (size < 0) {
    EndItem();
    return;
  }
  ++FItemNumber;
  FItemName = name;
  FItemSize = size;
  FItemPosition = 0;
  Fire(NewFile);
}

void TZXProgress::Advance(int64_t n) {
  FDelta = n;
  FTotalPosition += n;
  FItemPosition += n;
  Fire(ProgressUpdate);
}

void TZXProgress::EndItem() { Fire(EndOfItem); }

// Clears the stop flag as well, so a caller that needs to know of a stop must ask before this. The
// totals stay readable.
void TZXProgress::EndBatch() {
  FItemName.clear();
  FItemSize = 0;
  FInBatch = false;
  FStop = false;
  Fire(EndOfBatch);
}

void TZXProgress::NewXtraItem(const std::u16string& text, int64_t size) {
  FItemName = text;
  FItemSize = size;
  FItemPosition = 0;
  Fire(NewExtra);
}

// Moves the item's position only; the batch's total does not include extra work.
void TZXProgress::AdvanceXtra(int64_t n) {
  FDelta = n;
  FItemPosition += n;
  Fire(ExtraUpdate);
}

void TZXGuage::SetCount(int64_t n) {
  if (FBody.FShowProgress == ZspFull) FBody.FProgress.SetTotalCount(n);
}

void TZXGuage::SetSize(int64_t n) {
  if (FBody.FShowProgress == ZspFull) {
    FBody.FProgress.SetTotalSize(n);
  } else {
    FBody.KeepAlive();
  }
}

void TZXGuage::NewItem(const std::u16string& name, int64_t size) {
  switch (FBody.FShowProgress) {
    case ZspFull: FBody.FProgress.NewItem(name, size); break;
    case ZspExtra: FBody.FProgress.NewXtraItem(name, size); break;
    case ZspNone: FBody.KeepAlive(); break;
  }
}

void TZXGuage::NewItem(int msgId, int64_t size) {
  // Checked first so that no message text is loaded for nothing.
  if (FBody.FShowProgress == ZspNone) {
    FBody.KeepAlive();
  } else {
    NewItem(FBody.ZipLoadStr(msgId), size);
  }
}

void TZXGuage::NewXtraItem(TZXtraProgress kind, int64_t size) {
  if (FBody.FShowProgress == ZspFull) {
    // The message ids must follow ZP_Archive in the order of TZXtraProgress.
    FBody.FProgress.NewXtraItem(FBody.ZipLoadStr(ZP_Archive + static_cast<int>(kind)), size);
  } else {
    FBody.KeepAlive();
  }
}

void TZXGuage::Advance(int64_t n) {
  switch (FBody.FShowProgress) {
    case ZspFull: FBody.FProgress.Advance(n); break;
    case ZspExtra: FBody.FProgress.AdvanceXtra(n); break;
    case ZspNone: FBody.KeepAlive(); break;
  }
}

void TZXGuage::AdvanceXtra(int64_t n) {
  if (FBody.FShowProgress == ZspFull) {
    FBody.FProgress.AdvanceXtra(n);
  } else {
    FBody.KeepAlive();
  }
}

void TZXGuage::EndItem() {
  if (FBody.FShowProgress == ZspFull) {
    FBody.FProgress.EndItem();
  } else {
    FBody.KeepAlive();
  }
}

void TZXGuage::EndBatch() {
  if (FBody.FShowProgress == ZspFull) {
    FBody.FProgress.EndBatch();
  } else {
    FBody.KeepAlive();
  }
}

void TZXGuage::MoreWritten(int64_t n) {
  if (FBody.FShowProgress == ZspFull) FBody.FProgress.MoreWritten(n);
}

// Sets the figure under every progress setting, unlike MoreWritten, and fires no notification.
void TZXGuage::Written(int64_t n) { FBody.FProgress.Written(n); }

void TZXGuage::Tick() { FBody.KeepAlive(); }

}  // namespace zorn::zip
