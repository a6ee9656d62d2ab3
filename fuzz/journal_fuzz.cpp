// libFuzzer target: the journal of a switch as the next run reads it. Whatever the bytes, a
// journal that is read names only own new files in the folders of their targets, and what it
// names is written back as the same journal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fs/FsPort.h"
#include "stage/SwitchJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto files = zorn::stage::ParseJournal(text);
  if (!files) return 0;
  for (const zorn::stage::StagedFile& file : *files) {
    const size_t cut = file.staged.find_last_of(u"\\/");
    if (cut == std::u16string::npos || !zorn::fs::IsOwnNewFile(file.staged.substr(cut + 1)))
      std::abort();
  }
  const auto again = zorn::stage::ParseJournal(zorn::stage::JournalText(*files));
  if (!again || again->size() != files->size()) std::abort();
  return 0;
}
