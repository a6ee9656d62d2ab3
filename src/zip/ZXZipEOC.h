// The end records of an archive: the end-of-central-directory search in the last 65,557
// bytes, the ZIP64 locator and record, and the check of the file's first bytes.
#pragma once

#include <string>

#include "zip/ZXZipBase.h"

namespace zorn::zip {

class TZXZipEOC : public TZXZipBase {
 public:
  using TZXZipBase::TZXZipBase;

  // Opens the file if needed and reads the end records: 0 to 3 on success (bit 0: comment
  // length problem, bit 1: structure problem) or a negative extended code.
  [[nodiscard]] int OpenEOC(const std::u16string& name, bool eocOnly);

  int FCentralDiskNo = 0;
  int64_t FCentralEntries = 0;
  int64_t FTotalEntries = 0;
  int64_t FCentralOffset = 0;
  int64_t FCentralSize = 0;
  int64_t FEOCOffset = 0;
  bool FMultiDisk = false;
  int64_t FOffsetDelta = 0;
  uint16_t FVersionMadeBy = 0;
  uint16_t FVersionNeeded = 0;
  bool FZ64 = false;
  int64_t FZ64VSize = 0;
  std::string FZipComment;

 private:
  int EndRecordSearch();
  int Zip64Step(int r);
  int FirstBytesCheck();
};

}  // namespace zorn::zip
