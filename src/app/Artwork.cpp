// Drawing of the background picture, button images and icon.
#include "app/Artwork.h"

#include "app/CM_Installer10.h"
#include "ui/Dpi.h"

namespace artwork {
namespace {

using zorn::sys::SelectGuard;
using zorn::sys::unique_hbitmap;
using zorn::sys::unique_hbrush;
using zorn::sys::unique_hdc;
using zorn::sys::unique_hpen;

constexpr COLORREF kAccent = RGB(103, 171, 222);
constexpr COLORREF kBand = RGB(233, 243, 252);
// Replaces both fill and border when a button image is drawn disabled; the white mark stays.
constexpr COLORREF kGrey = RGB(170, 170, 170);

// Paints one-pixel rows, each with its own brush; a rectangle without height draws nothing.
void FillGradient(HDC dc, RECT rc, COLORREF top, COLORREF bottom) {
  const int h = rc.bottom - rc.top;
  for (int y = 0; y < h; ++y) {
    // Dividing by h - 1 makes the last row reach the bottom colour exactly: red from 233 to 255
    // over 38 rows gives 233 at y = 0, 233 + 22 * 18 / 37 = 243 at y = 18 and 255 at y = 37. A
    // single row divides by 1, not 0.
    auto mix = [&](int a, int b) { return a + (b - a) * y / (h > 1 ? h - 1 : 1); };
    unique_hbrush brush(::CreateSolidBrush(RGB(mix(GetRValue(top), GetRValue(bottom)),
                                               mix(GetGValue(top), GetGValue(bottom)),
                                               mix(GetBValue(top), GetBValue(bottom)))));
    RECT line{rc.left, rc.top + y, rc.right, rc.top + y + 1};
    ::FillRect(dc, &line, brush.get());
  }
}

// RoundRect takes radius as the width and height of the corner ellipse, so 8 rounds each corner
// over 4 pixels.
void FillRoundRect(HDC dc, RECT rc, int radius, COLORREF fill, COLORREF border) {
  unique_hbrush brush(::CreateSolidBrush(fill));
  unique_hpen pen(::CreatePen(PS_SOLID, 1, border));
  // The guards are declared after the brush and pen, so they end first and neither object is
  // deleted while still selected.
  SelectGuard selectBrush(dc, brush.get());
  SelectGuard selectPen(dc, pen.get());
  ::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, radius, radius);
}

// A check mark: confirm.
void DrawConfirm(HDC dc, int x, int y, bool enabled) {
  FillRoundRect(dc, {x + 1, y + 1, x + 23, y + 23}, 8, enabled ? RGB(76, 175, 80) : kGrey,
                enabled ? RGB(56, 142, 60) : kGrey);
  unique_hpen pen(::CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
  SelectGuard selectPen(dc, pen.get());
  const POINT tick[] = {{x + 6, y + 12}, {x + 10, y + 16}, {x + 18, y + 7}};
  ::Polyline(dc, tick, 3);
}

// A stop square.
void DrawStop(HDC dc, int x, int y, bool enabled) {
  FillRoundRect(dc, {x + 1, y + 1, x + 23, y + 23}, 8, enabled ? RGB(255, 152, 0) : kGrey,
                enabled ? RGB(230, 120, 0) : kGrey);
  unique_hbrush white(::CreateSolidBrush(RGB(255, 255, 255)));
  // FillRect leaves out the right and bottom edges, so this is 8 by 8 pixels, centred in 24.
  RECT square{x + 8, y + 8, x + 16, y + 16};
  ::FillRect(dc, &square, white.get());
}

// A cross: close.
void DrawClose(HDC dc, int x, int y, bool enabled) {
  FillRoundRect(dc, {x + 1, y + 1, x + 23, y + 23}, 8, enabled ? RGB(229, 57, 53) : kGrey,
                enabled ? RGB(198, 40, 40) : kGrey);
  unique_hpen pen(::CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
  SelectGuard selectPen(dc, pen.get());
  ::MoveToEx(dc, x + 8, y + 8, nullptr);
  ::LineTo(dc, x + 16, y + 16);
  ::MoveToEx(dc, x + 16, y + 8, nullptr);
  ::LineTo(dc, x + 8, y + 16);
}

}  // namespace

// Drawn in layout pixels; on a screen of more DPI the bitmap is as much larger and the
// drawing is enlarged into it.
unique_hbitmap BackgroundPicture(int width, int height) {
  HDC screen = ::GetDC(nullptr);
  // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // that would have no colour.
  unique_hbitmap bitmap(
      ::CreateCompatibleBitmap(screen, zorn::ui::Scale(width), zorn::ui::Scale(height)));
  unique_hdc dc(::CreateCompatibleDC(screen));
  ::ReleaseDC(nullptr, screen);
  SelectGuard select(dc.get(), bitmap.get());
  const auto draw = [&](HDC target) {
    RECT all{0, 0, width, height};
    unique_hbrush white(::CreateSolidBrush(RGB(255, 255, 255)));
    ::FillRect(target, &all, white.get());
    // A soft band behind the greeting, closed by a thin accent line.
    FillGradient(target, {0, 0, width, 38}, kBand, RGB(255, 255, 255));
    RECT line{0, 38, width, 39};
    unique_hbrush accent(::CreateSolidBrush(kAccent));
    ::FillRect(target, &line, accent.get());
    // A light tray behind the progress bars and status texts.
    FillRoundRect(target, {4, 240, width - 4, height - 8}, 10, RGB(245, 249, 254),
                  RGB(205, 224, 243));
  };
  if (zorn::ui::Scaled()) {
    zorn::ui::DrawScaled(dc.get(), 0, 0, draw);
  } else {
    draw(dc.get());
  }
  // The handle moves to the caller, and select ends before dc does, so the caller gets a bitmap no
  // longer selected anywhere.
  return bitmap;
}

// The images are registered as functions, so one routine gives both the coloured and the grey form
// through its enabled flag.
void DrawButtonImages(zorn::ui::ImageList& images) {
  images.Set(kImageLogin, DrawConfirm);
  images.Set(kImageStop, DrawStop);
  images.Set(kImageClose, DrawClose);
}

zorn::sys::unique_hicon WindowIcon(int size) {
  HDC screen = ::GetDC(nullptr);
  unique_hbitmap color(::CreateCompatibleBitmap(screen, size, size));
  unique_hbitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
  unique_hdc dc(::CreateCompatibleDC(screen));
  ::ReleaseDC(nullptr, screen);
  {
    // The block ends the selection before CreateIconIndirect, which needs bitmaps that are not
    // selected into a DC.
    SelectGuard select(dc.get(), color.get());
    RECT all{0, 0, size, size};
    unique_hbrush fill(::CreateSolidBrush(kAccent));
    ::FillRect(dc.get(), &all, fill.get());
    // Everything scales with size: at 32 the pen is 4 wide, the shaft runs from (16, 5) to (16,
    // 21) and the tray lies at y = 26.
    unique_hpen pen(::CreatePen(PS_SOLID, size / 8, RGB(255, 255, 255)));
    SelectGuard selectPen(dc.get(), pen.get());
    // A downward arrow into a tray: "install".
    ::MoveToEx(dc.get(), size / 2, size / 6, nullptr);
    ::LineTo(dc.get(), size / 2, size * 2 / 3);
    ::MoveToEx(dc.get(), size / 4, size * 5 / 12, nullptr);
    ::LineTo(dc.get(), size / 2, size * 2 / 3);
    ::LineTo(dc.get(), size * 3 / 4, size * 5 / 12);
    ::MoveToEx(dc.get(), size / 6, size * 5 / 6, nullptr);
    ::LineTo(dc.get(), size * 5 / 6, size * 5 / 6);
  }
  {
    // The mask was created without bits, so its content is undefined until filled; black (0) makes
    // each pixel show the colour bitmap.
    SelectGuard select(dc.get(), mask.get());
    RECT all{0, 0, size, size};
    ::FillRect(dc.get(), &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));  // opaque
  }
  // CreateIconIndirect copies both bitmaps, so the local ones can be freed on return.
  ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
  return zorn::sys::unique_hicon(::CreateIconIndirect(&info));
}

}  // namespace artwork
