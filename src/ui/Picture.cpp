// Drawing of the picture's bitmap.
#include "ui/Picture.h"

namespace zorn::ui {

// Owns a bitmap and copies it to the control's place, through the same routine for the control's
// own painting and for the backdrop.
Picture::Picture(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateOwnWindow(L"ZPicture", WS_VISIBLE);
}

void Picture::SetBitmap(sys::unique_hbitmap bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void Picture::PaintBackdrop(HDC dc) const {
  if (!bitmap_) return;
  sys::unique_hdc memory(::CreateCompatibleDC(dc));
  sys::SelectGuard select(memory.get(), bitmap_.get());
  // The copy is one to one from the bitmap's top-left corner: nothing is stretched, and a larger
  // bitmap is cut at the client area.
  RECT rc{};
  ::GetClientRect(Handle(), &rc);
  ::BitBlt(dc, 0, 0, rc.right, rc.bottom, memory.get(), 0, 0, SRCCOPY);
}

void Picture::Paint(HDC dc, const RECT&) { PaintBackdrop(dc); }

}  // namespace zorn::ui
