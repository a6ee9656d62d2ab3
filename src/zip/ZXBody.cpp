// Routes the progress record's changes to OnProgress and keeps the user interface alive.
#include "zip/ZXBody.h"

namespace zorn::zip {

TZXBody::TZXBody(TZXEvents& events) : TZXCore(events) {
  FProgress.OnChange = [this](TZXProgress& p) {
    FEvents.Progress(p);
    if (p.Order() == TotalSize2Process) FTotalSizeToProcess = p.TotalSize();
    KeepAlive();
  };
}

}  // namespace zorn::zip
