// A text label: sized to its text, optionally right-aligned at a fixed edge, with a
// colour of its own while the mouse is over it.
#pragma once

#include <optional>

#include "ui/Control.h"

namespace zorn::ui {

class Label : public Control {
 public:
  Label(Control* parent, std::u16string name);

  void SetCaption(const std::u16string& text) override;
  // Places the label at (left, top) and sizes it to its text.
  void Place(int left, int top);
  // Keeps the right edge at `right` whenever the text changes.
  void SetRightAligned(int right);
  // Text colour while the mouse is over the label.
  void SetHotColor(Color color) { hotColor_ = color; }

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void ApplyBounds() override;
  void MouseOverChanged() override { Invalidate(); }

 private:
  void FitToText();

  std::optional<int> right_;
  SIZE text_{};  // the text's extent in screen pixels
  std::optional<Color> hotColor_;
};

}  // namespace zorn::ui
