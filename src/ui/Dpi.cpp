// The DPI of the screen, read from the screen's device context.
#include "ui/Dpi.h"

#include "sys/win.h"

namespace zorn::ui {
namespace {

constexpr int kLayoutDpi = 96;

int ReadScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : kLayoutDpi;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}

}  // namespace

int ScreenDpi() {
  static const int dpi = ReadScreenDpi();
  return dpi;
}

int Scale(int layoutPixels) { return layoutPixels * ScreenDpi() / kLayoutDpi; }

int Unscale(int screenPixels) {
  return (screenPixels * kLayoutDpi + ScreenDpi() - 1) / ScreenDpi();
}

bool Scaled() { return ScreenDpi() != kLayoutDpi; }

}  // namespace zorn::ui
