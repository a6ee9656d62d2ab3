// A fixed drop-down list (the system's combo box in drop-down-list style).
#pragma once

#include <vector>

#include "ui/Control.h"

namespace zorn::ui {

class ComboBox : public Control {
 public:
  ComboBox(Control* parent, std::u16string name);

  void SetItems(const std::vector<std::u16string>& items);
  int ItemIndex() const;
  void SetItemIndex(int index);

 protected:
  // The closed field takes the bounds' height; the opened list hangs below it.
  void ApplyBounds() override;
};

}  // namespace zorn::ui
