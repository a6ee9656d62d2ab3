// A push button in the window's flat style, with an optional image from an image list on
// its left and an accelerator key marked by "&" in its caption.
#pragma once

#include "ui/Control.h"
#include "ui/ImageList.h"

namespace zorn::ui {

class Button : public Control {
 public:
  Button(Control* parent, std::u16string name);

  void SetImage(const ImageList* images, int index);
  // True when the caption marks `ch` (any case) as its accelerator with "&".
  bool HasAccelerator(wchar_t ch) const;

 protected:
  bool ClicksOnMouseUp() const override { return false; }
  bool HandleCommand(WORD code) override;
  bool HandleDrawItem(const DRAWITEMSTRUCT& item) override;
  void MouseOverChanged() override { Invalidate(); }

 private:
  const ImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

}  // namespace zorn::ui
