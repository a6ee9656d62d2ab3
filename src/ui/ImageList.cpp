// Drawing of list images.
#include "ui/ImageList.h"

namespace zorn::ui {

void ImageList::Draw(HDC dc, int index, int x, int y, bool enabled) const {
  if (index < 0 || index >= Count()) return;
  const auto& drawer = images_[static_cast<size_t>(index)];
  if (drawer) drawer(dc, x, y, enabled);
}

}  // namespace zorn::ui
