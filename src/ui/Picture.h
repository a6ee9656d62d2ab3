// A picture: a bitmap shown at the control's place. Its parent paints it as part of its
// background, so labels above it show the picture through.
#pragma once

#include "ui/Control.h"

namespace zorn::ui {

class Picture : public Control {
 public:
  Picture(Control* parent, std::u16string name);

  void SetBitmap(sys::unique_hbitmap bitmap);

 protected:
  bool IsBackdrop() const override { return true; }
  void PaintBackdrop(HDC dc) const override;
  void Paint(HDC dc, const RECT& client) override;
  bool ClicksOnMouseUp() const override { return false; }

 private:
  sys::unique_hbitmap bitmap_;
};

}  // namespace zorn::ui
