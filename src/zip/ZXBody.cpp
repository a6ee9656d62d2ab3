// Routes the progress record's changes to OnProgress and keeps the user interface alive.
#include "zip/ZXBody.h"

#include "zip/ZipExtr.h"

namespace zorn::zip {

TZXBody::TZXBody(TZipExtractor& master) : TZXCore(master) {
  FProgress.OnChange = [this](TZXProgress& p) {
    if (FMaster.OnProgress) FMaster.OnProgress(FMaster, p);
    if (p.Order() == TotalSize2Process) FTotalSizeToProcess = p.TotalSize();
    KeepAlive();
  };
}

}  // namespace zorn::zip
