// A check box drawn in the window's flat style; it answers BM_GETCHECK and BM_SETCHECK
// like the system's check box, so tools outside the process can read it.
#pragma once

#include "ui/Control.h"

namespace zorn::ui {

class CheckBox : public Control {
 public:
  CheckBox(Control* parent, std::u16string name);

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  void Toggle();

  bool checked_ = false;
};

}  // namespace zorn::ui
