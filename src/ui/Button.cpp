// Button clicks, accelerators and flat painting.
#include "ui/Button.h"

#include <cwctype>

#include "ui/Dpi.h"

namespace zorn::ui {

// Drives a system push button that leaves its drawing to this class. The parent window receives
// the click and draw notifications, and Control::RouteToChild hands them to HandleCommand and
// HandleDrawItem. Clicks therefore come from BN_CLICKED, and each repaint takes its pressed,
// disabled and focus state from the draw item.
constexpr int kImageLeft = 5;
constexpr Color kFace = RGB(246, 249, 253);
constexpr Color kFaceHot = RGB(226, 238, 251);
constexpr Color kFacePressed = RGB(200, 222, 246);
constexpr Color kBorder = RGB(120, 160, 205);

Button::Button(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateSystemWindow(L"BUTTON", WS_VISIBLE | BS_OWNERDRAW);
  SetTabStop(true);
}

void Button::SetImage(const ImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

// The first single "&" decides; later ones are not looked at. In "A&&B&C" the pair at 1 and 2 is
// skipped and "C" is compared. Testing i + 1 keeps a trailing "&" or an empty caption from reading
// past the end.
bool Button::HasAccelerator(wchar_t ch) const {
  const std::u16string caption = Caption();
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;  // "&&" is a literal ampersand
      continue;
    }
    return std::towupper(static_cast<wint_t>(caption[i + 1])) == std::towupper(static_cast<wint_t>(ch));
  }
  return false;
}

bool Button::HandleCommand(WORD code) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

bool Button::HandleDrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rc = item.rcItem;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  const bool pressed = item.itemState & ODS_SELECTED;
  // Pressed wins over hover, and a disabled button never shows the hover colour.
  const Color face = pressed ? kFacePressed : (MouseOver() && enabled ? kFaceHot : kFace);
  sys::unique_hbrush fill(::CreateSolidBrush(face));
  ::FillRect(dc, &rc, fill.get());
  sys::unique_hbrush border(::CreateSolidBrush(enabled ? kBorder : kDisabledText));
  ::FrameRect(dc, &rc, border.get());

  int textLeft = rc.left;
  if (images_ && imageIndex_ >= 0) {
    const int size = Scale(images_->Size());
    images_->Draw(dc, imageIndex_, rc.left + Scale(kImageLeft),
                  rc.top + (rc.bottom - rc.top - size) / 2, enabled);
    textLeft += Scale(kImageLeft) + size;
  }
  sys::SelectGuard selectFont(dc, Application::Get().Font());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, enabled ? FontColor() : kDisabledText);
  // The caption is centred in what the image leaves free, not in the whole button.
  RECT text{textLeft, rc.top, rc.right, rc.bottom};
  const std::wstring caption = sys::W(Caption());
  ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rc;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(dc, &focus);
  }
  return true;
}

}  // namespace zorn::ui
