// A single-line text field (the system's edit control), optionally turning typed letters
// into capitals or echoing "*" for every character.
#pragma once

#include "ui/Control.h"

namespace zorn::ui {

struct EditOptions {
  bool upperCase = false;
  bool password = false;
};

// The text as a field with upperCase holds it once typed: the system's own capitals, so that
// an ID given elsewhere (the command line) is the ID the field would send.
std::u16string AsTypedInUpperCase(std::u16string text);

class Edit : public Control {
 public:
  Edit(Control* parent, std::u16string name, EditOptions options = {});

 protected:
  HBRUSH HandleCtlColor(HDC dc) override;

 private:
  sys::unique_hbrush background_;
};

}  // namespace zorn::ui
