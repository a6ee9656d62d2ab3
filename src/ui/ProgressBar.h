// A progress bar with a floating-point position kept inside [minimum, maximum] whenever the
// maximum is above the minimum (KeptBarPosition). It answers PBM_GETPOS and PBM_GETRANGE
// (whole numbers) for tools outside the process.
#pragma once

#include "ui/Control.h"

namespace zorn::ui {

class ProgressBar : public Control {
 public:
  ProgressBar(Control* parent, std::u16string name);

  double Position() const { return position_; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetPosition(double position);
  void SetMinimum(double minimum);
  void SetMaximum(double maximum);
  void SetBarColor(Color color);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  double minimum_ = 0.0;
  double maximum_ = 100.0;
  double position_ = 0.0;
  Color bar_ = RGB(103, 171, 222);
};

// The sky blue a progress bar's empty part shows.
inline constexpr Color kSkyBlue = RGB(166, 202, 240);

}  // namespace zorn::ui
