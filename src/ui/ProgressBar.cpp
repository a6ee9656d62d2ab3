// Progress bar range keeping and painting.
#include "ui/ProgressBar.h"

#include <cmath>
#include <commctrl.h>

#include "util/BarPosition.h"

namespace zorn::ui {

// Keeps a position within its range, paints it as a filled share of the width and reports it as
// whole numbers to window messages. The setters of position and limits pass through
// KeptBarPosition and then repaint. The background colour set here shows as the part not yet
// filled.
ProgressBar::ProgressBar(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateOwnWindow(L"ZProgressBar", WS_VISIBLE);
  SetColor(kSkyBlue);
}

void ProgressBar::SetPosition(double position) {
  position_ = KeptBarPosition(position, minimum_, maximum_);
  Invalidate();
}

void ProgressBar::SetMinimum(double minimum) {
  minimum_ = minimum;
  // The position is set again because the new limit may no longer contain it.
  SetPosition(position_);
}

void ProgressBar::SetMaximum(double maximum) {
  maximum_ = maximum;
  SetPosition(position_);
}

void ProgressBar::SetBarColor(Color color) {
  bar_ = color;
  Invalidate();
}

LRESULT ProgressBar::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PBM_GETPOS:
      return static_cast<LRESULT>(std::llround(position_));
    case PBM_GETRANGE:
      // As for the system's progress bar, a nonzero wParam asks for the lower limit and zero for
      // the upper one.
      return static_cast<LRESULT>(std::llround(wp ? minimum_ : maximum_));
    default:
      return Control::HandleMessage(msg, wp, lp);
  }
}

void ProgressBar::Paint(HDC dc, const RECT& client) {
  const double span = maximum_ - minimum_;
  // An empty or reversed range gives an empty bar instead of a division by zero.
  const double fraction = span > 0 ? (position_ - minimum_) / span : 0.0;
  RECT filled = client;
  // Position 25 of 0 to 100 on a bar 200 pixels wide fills 50 pixels.
  filled.right = client.left + static_cast<LONG>(std::lround(fraction * (client.right - client.left)));
  sys::unique_hbrush bar(::CreateSolidBrush(bar_));
  ::FillRect(dc, &filled, bar.get());
  sys::unique_hbrush frame(::CreateSolidBrush(RGB(120, 160, 205)));
  ::FrameRect(dc, &client, frame.get());
}

}  // namespace zorn::ui
