// The window's pictures, drawn in code in its flat style: the background picture, the
// button images of iml_24 and the window icon.
#pragma once

#include "sys/win.h"
#include "ui/ImageList.h"

namespace artwork {

zorn::sys::unique_hbitmap BackgroundPicture(int width, int height);
void DrawButtonImages(zorn::ui::ImageList& images);
zorn::sys::unique_hicon WindowIcon(int size);

}  // namespace artwork
