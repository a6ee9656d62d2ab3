// Painting of framed panels.
#include "ui/Panel.h"

#include "ui/Dpi.h"

namespace zorn::ui {

// Where a framed panel's caption starts.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionTop = 3;

Panel::Panel(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateOwnWindow(L"ZPanel", WS_VISIBLE);
}

void Panel::SetFrame(Color border) {
  border_ = border;
  Invalidate();
}

void Panel::Paint(HDC dc, const RECT& client) {
  // Until SetFrame gives a colour, neither a border nor the caption is drawn.
  if (!border_) return;
  // The pen is declared before the guards, so it is destroyed after them and not while they still
  // exist.
  sys::unique_hpen pen(::CreatePen(PS_SOLID, 1, *border_));
  sys::SelectGuard selectPen(dc, pen.get());
  // Rectangle also fills its inside with the selected brush; the null brush leaves the background
  // there.
  sys::SelectGuard selectBrush(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
  const std::wstring caption = sys::W(Caption());
  ::SetTextColor(dc, Enabled() ? RGB(20, 60, 120) : kDisabledText);
  ::TextOutW(dc, Scale(kCaptionLeft), Scale(kCaptionTop), caption.c_str(),
             static_cast<int>(caption.size()));
}

}  // namespace zorn::ui
