// Cutting the list of entries not unpacked.
#include "install/EntryList.h"

#include "base/utf.h"

namespace zorn::install {

// Walks the "\r" marks to the end of the first shown lines, then counts the rest: 25 lines cut at
// 20 end with a line counting 5.
std::u16string ShortEntryList(const std::u16string& lines, size_t shown) {
  size_t end = 0;
  for (size_t i = 0; i < shown; ++i) {
    const size_t next = lines.find(u'\r', end);
    if (next == std::u16string::npos) return lines;
    end = next + 1;
  }
  if (end >= lines.size()) return lines;
  size_t more = 0;
  for (size_t at = end; at < lines.size();) {
    const size_t next = lines.find(u'\r', at);
    ++more;
    // A last line without its "\r" has been counted already.
    if (next == std::u16string::npos) break;
    at = next + 1;
  }
  return lines.substr(0, end) + u"... 외 " + U16(std::to_string(more)) + u"개";
}

}  // namespace zorn::install
