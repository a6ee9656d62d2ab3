// The screen's DPI and the scaling of layout pixels to it. Layouts are written in pixels
// of a 96-DPI screen; a DPI-aware program shows them enlarged on a screen of more DPI (at
// 144 DPI every place and size is one and a half times as large, rounded down).
#pragma once

namespace zorn::ui {

// Dots per inch of the screen as this process sees it (96 for a program that has not
// declared itself DPI aware), read once.
int ScreenDpi();
// Layout pixels to screen pixels, rounded down.
int Scale(int layoutPixels);
// Screen pixels to layout pixels, rounded up (a measured text keeps all of its width).
int Unscale(int screenPixels);
// Whether the screen differs from the 96-DPI screen the layouts are written for.
bool Scaled();

}  // namespace zorn::ui
