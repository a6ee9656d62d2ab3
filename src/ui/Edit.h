// A single-line text field (the system's edit control), optionally turning typed letters
// into capitals or echoing "*" for every character.
#pragma once

#include "ui/Control.h"

namespace zorn::ui {

struct EditOptions {
  bool upperCase = false;
  bool password = false;
};

class Edit : public Control {
 public:
  Edit(Control* parent, std::u16string name, EditOptions options = {});

 protected:
  HBRUSH HandleCtlColor(HDC dc) override;

 private:
  sys::unique_hbrush background_;
};

}  // namespace zorn::ui
