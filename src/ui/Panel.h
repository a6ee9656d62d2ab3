// A container: borderless, or framed with a coloured border and its caption at the top left.
#pragma once

#include <optional>

#include "ui/Control.h"

namespace zorn::ui {

class Panel : public Control {
 public:
  Panel(Control* parent, std::u16string name);

  // A framed panel draws a one-pixel border in this colour and shows its caption.
  void SetFrame(Color border);

 protected:
  void Paint(HDC dc, const RECT& client) override;

 private:
  std::optional<Color> border_;
};

}  // namespace zorn::ui
