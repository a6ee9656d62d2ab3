// Label sizing and painting.
#include "ui/Label.h"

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
  const int left = right_ ? *right_ - size.cx : Left();
  SetBounds(left, Top(), size.cx, size.cy);
}

void Label::Paint(HDC dc, const RECT& client) {
  if (hotColor_ && MouseOver() && Enabled()) ::SetTextColor(dc, *hotColor_);
  RECT rc = client;
  const std::wstring text = sys::W(Caption());
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
              DT_SINGLELINE | DT_NOPREFIX | (right_ ? DT_RIGHT : DT_LEFT));
}

}  // namespace zorn::ui
