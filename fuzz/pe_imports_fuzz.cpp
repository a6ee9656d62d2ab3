// libFuzzer target: bytes as a PE image, read for the libraries it imports. Names come only
// with success, and each is at most the reader's limit long.
#include <cstddef>
#include <cstdint>

#include "pe/PeImports.h"
#include "pe/PeRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zorn::pe::ImportedLibraries read = zorn::pe::ReadImportedLibraries({data, size});
  if (!read.ok() && !read.names.empty()) __builtin_trap();
  for (const std::string& name : read.names)
    if (name.empty() || name.size() > zorn::pe::kMaxNameLen) __builtin_trap();
  (void)zorn::pe::PeErrorText(read.error);
  return 0;
}
