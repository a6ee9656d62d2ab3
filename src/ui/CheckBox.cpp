// Check box input and painting.
#include "ui/CheckBox.h"

#include "ui/Dpi.h"

namespace zorn::ui {

// Keeps a checked flag and paints the box, tick and caption from it. The mouse, the space key and
// BM_SETCHECK can change the flag; user input goes through Toggle, the message through SetChecked.
// Messages not fully answered here fall through to Control::HandleMessage, which also handles the
// button press that starts a click.
constexpr int kBoxSize = 13;
constexpr int kTextGap = 4;
constexpr Color kBoxBorder = RGB(70, 120, 180);

CheckBox::CheckBox(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateOwnWindow(L"ZCheckBox", WS_VISIBLE);
  SetTabStop(true);
}

void CheckBox::SetChecked(bool checked) {
  checked_ = checked;
  Invalidate();
}

// The flag changes first, so the click handler already reads the new state. SetChecked alone
// raises no click, which keeps BM_SETCHECK silent.
void CheckBox::Toggle() {
  SetChecked(!checked_);
  Click();
}

LRESULT CheckBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case BM_GETCHECK:
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      SetChecked(wp == BST_CHECKED);
      return 0;
    case WM_LBUTTONUP: {
      // A completed click toggles the box before the click event runs.
      const bool wasPressed = ::GetCapture() == Handle();
      // The base class takes the capture on WM_LBUTTONDOWN, so holding it here means the press
      // began on this box.
      if (wasPressed) {
        ::ReleaseCapture();
        // With the capture held the pointer may be left of or above the window; the signed casts
        // turn 0xFFFB into -5, not 65531.
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        RECT rc;
        ::GetClientRect(Handle(), &rc);
        if (::PtInRect(&rc, pt)) Toggle();
      }
      return 0;
    }
    case WM_KEYUP:
      if (wp == VK_SPACE) Toggle();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    default:
      break;
  }
  return Control::HandleMessage(msg, wp, lp);
}

void CheckBox::Paint(HDC dc, const RECT& client) {
  const int boxSize = Scale(kBoxSize);
  // Centres the box: at 96 DPI a client height of 21 gives (21 - 13) / 2 = 4.
  const int top = (client.bottom - boxSize) / 2;
  RECT box{0, top, boxSize, top + boxSize};
  sys::unique_hbrush fill(::CreateSolidBrush(kWhite));
  ::FillRect(dc, &box, fill.get());
  sys::unique_hbrush frame(::CreateSolidBrush(Enabled() ? kBoxBorder : kDisabledText));
  ::FrameRect(dc, &box, frame.get());
  if (checked_) {
    sys::unique_hpen pen(::CreatePen(PS_SOLID, Scale(2), Enabled() ? RGB(30, 90, 160) : kDisabledText));
    sys::SelectGuard selectPen(dc, pen.get());
    const POINT tick[] = {{Scale(3), top + Scale(6)}, {Scale(5), top + Scale(9)},
                          {Scale(10), top + Scale(3)}};
    ::Polyline(dc, tick, 3);
  }
  RECT text{boxSize + Scale(kTextGap), 0, client.right, client.bottom};
  const std::wstring caption = sys::W(Caption());
  ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (Focused()) {
    // DT_CALCRECT draws nothing and shrinks this copy to the text, so the focus frame hugs the
    // caption.
    RECT measured = text;
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CALCRECT);
    ::InflateRect(&measured, 1, 0);
    measured.top = 0;
    measured.bottom = client.bottom;
    ::DrawFocusRect(dc, &measured);
  }
}

}  // namespace zorn::ui
