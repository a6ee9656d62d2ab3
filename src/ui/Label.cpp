// Label sizing and painting.
#include "ui/Label.h"

#include "ui/Dpi.h"

namespace zorn::ui {

Label::Label(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateOwnWindow(L"ZLabel", WS_VISIBLE);
}

void Label::SetCaption(const std::u16string& text) {
  Control::SetCaption(text);
  FitToText();
}

void Label::Place(int left, int top) {
  SetBounds(left, top, Width(), Height());
  FitToText();
}

void Label::SetRightAligned(int right) {
  right_ = right;
  FitToText();
}

void Label::FitToText() {
  HDC screen = ::GetDC(Handle());
  SIZE size{};
  {
    sys::SelectGuard selectFont(screen, Application::Get().Font());
    const std::wstring text = sys::W(Caption());
    TEXTMETRICW tm{};
    ::GetTextMetricsW(screen, &tm);
    ::GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
    size.cy = tm.tmHeight;
  }
  ::ReleaseDC(Handle(), screen);
  text_ = size;
  const int width = Unscale(size.cx);
  SetBounds(right_ ? *right_ - width : Left(), Top(), width, Unscale(size.cy));
}

// The window is as large as the text in screen pixels, whatever the rounding of its
// layout size; a right-aligned label keeps its right edge exactly.
void Label::ApplyBounds() {
  const int left = right_ ? Scale(*right_) - text_.cx : Scale(Left());
  ::MoveWindow(Handle(), left, Scale(Top()), text_.cx, text_.cy, TRUE);
}

void Label::Paint(HDC dc, const RECT& client) {
  if (hotColor_ && MouseOver() && Enabled()) ::SetTextColor(dc, *hotColor_);
  RECT rc = client;
  const std::wstring text = sys::W(Caption());
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
              DT_SINGLELINE | DT_NOPREFIX | (right_ ? DT_RIGHT : DT_LEFT));
}

}  // namespace zorn::ui
