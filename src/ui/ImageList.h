// A list of small images drawn in code, addressed by index (the buttons' 24 x 24 images).
#pragma once

#include <functional>
#include <vector>

#include "sys/win.h"

namespace zorn::ui {

// Draws one image, in layout pixels, with its top-left corner at (x, y); greyed when not
// enabled. On a screen of more DPI the list draws it enlarged (vector drawing stays crisp).
using ImageDrawer = std::function<void(HDC dc, int x, int y, bool enabled)>;

class ImageList {
 public:
  ImageList(int count, int size) : size_(size), images_(static_cast<size_t>(count)) {}

  int Count() const { return static_cast<int>(images_.size()); }
  int Size() const { return size_; }
  void Set(int index, ImageDrawer drawer) { images_.at(static_cast<size_t>(index)) = std::move(drawer); }
  // Draws the image at (x, y) in screen pixels; an index without an image draws nothing.
  void Draw(HDC dc, int index, int x, int y, bool enabled) const;

 private:
  int size_;
  std::vector<ImageDrawer> images_;
};

// Runs `draw` with the device context's drawing enlarged by the screen's DPI (layout
// pixels in, screen pixels out), its origin at (x, y).
void DrawScaled(HDC dc, int x, int y, const std::function<void(HDC dc)>& draw);

}  // namespace zorn::ui
