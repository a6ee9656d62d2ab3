// Texts of the exit codes.
#include "deploy/ExitCodes.h"

#include "base/utf.h"

namespace zorn::deploy {

// Turns an exit code into its text by a switch generated from the declared list, so a new entry
// there needs no change here; OutcomeLine builds the log's closing line from it.
std::u16string ExitCodeText(ExitCode code, bool removal) {
  switch (code) {
#define ZORN_EXIT_CODE(name, number, text, removalText) \
  case ExitCode::name:                                  \
    return removal ? removalText : text;
#include "deploy/ExitCodes.inc"
#undef ZORN_EXIT_CODE
  }
  return u"unknown exit code";
}

std::u16string OutcomeLine(ExitCode code, const std::u16string& why, bool removal) {
  // A scoped enum doesn't convert to a number by itself, hence the cast.
  std::u16string line = u"exit " + U16(std::to_string(static_cast<int>(code))) + u": " +
                        ExitCodeText(code, removal);
  if (!why.empty()) line += u": " + why;
  return line;
}

}  // namespace zorn::deploy
