// The archive reader: opens an archive, reads its end records and loads its directory.
#pragma once

#include "zip/ZXZipDirectory.h"

namespace zorn::zip {

class TZXZipReader : public TZXZipDirectory {
 public:
  using TZXZipDirectory::TZXZipDirectory;

  // Opens the archive and, unless told otherwise, loads its directory; >= 0 on success.
  [[nodiscard]] int OpenZip(bool eocOnly, bool noLoad);

  uint64_t FEOCFileTime = 0;
};

}  // namespace zorn::zip
