// The list of entries an unpack left out, cut to what a message box can show.
#pragma once

#include <cstddef>
#include <string>

namespace zorn::install {

// Lines shown at most in the box of entries not unpacked.
inline constexpr size_t kShownEntries = 20;

// The first `shown` lines of a list whose lines each end with "\r", followed by the line
// "... 외 N개" when N more lines follow. A list of at most `shown` lines comes back unchanged.
std::u16string ShortEntryList(const std::u16string& lines, size_t shown = kShownEntries);

}  // namespace zorn::install
