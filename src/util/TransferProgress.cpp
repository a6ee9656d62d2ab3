// The window's transfer-display arithmetic.
#include "util/TransferProgress.h"

#include <cstdio>

#include "base/utf.h"

namespace zorn {
namespace {

// Two decimals with a point, as the status line shows them.
std::u16string Kilobytes(double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", bytes / 1024.0);
  return U16(text);
}

}  // namespace

std::u16string TransferStatusText(net::WorkMode mode, double position, double maximum) {
  const std::u16string verb = mode == net::WorkMode::Read ? u"다운로드" : u"업로드";
  return verb + u" (" + Kilobytes(position) + u"Kb/" + Kilobytes(maximum) + u"Kb)";
}

}  // namespace zorn
