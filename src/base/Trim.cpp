// Trimming of blanks and control characters.
#include "base/Trim.h"

namespace zorn {

std::u16string_view TrimBlanks(std::u16string_view text) {
  size_t first = 0;
  while (first < text.size() && text[first] <= u' ') ++first;
  size_t last = text.size();
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

}  // namespace zorn
