// Drawing of list images.
#include "ui/ImageList.h"

#include "ui/Dpi.h"

namespace zorn::ui {

// Draws an image directly on a 96-DPI screen, and otherwise through a world transform that
// enlarges it and moves its origin to the wanted place.
void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const auto& drawer = images_[static_cast<size_t>(index)];
  if (!drawer) return;
  if (!Scaled()) return drawer(dc, x, y, enabled);
  DrawScaled(dc, x, y, [&](HDC scaled) { drawer(scaled, 0, 0, enabled); });
}

void DrawScaled(HDC dc, int x, int y, const std::function<void(HDC dc)>& draw) {
  // World transforms need the advanced mode. The old transform goes back before the old mode,
  // because the system refuses to leave advanced mode under a changed transform.
  const int mode = ::SetGraphicsMode(dc, GM_ADVANCED);
  XFORM previous{};
  ::GetWorldTransform(dc, &previous);
  const auto factor = static_cast<FLOAT>(ScreenDpi()) / 96.0F;
  // At 144 DPI the factor is 1.5, so a 24-pixel image covers 36 screen pixels.
  const XFORM scale{factor, 0, 0, factor, static_cast<FLOAT>(x), static_cast<FLOAT>(y)};
  ::SetWorldTransform(dc, &scale);
  draw(dc);
  ::SetWorldTransform(dc, &previous);
  ::SetGraphicsMode(dc, mode);
}

}  // namespace zorn::ui
