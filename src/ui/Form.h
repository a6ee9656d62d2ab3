// A top-level window: creation, showing, closing, keyboard preview with focus navigation
// in tab order, and accelerator keys of its buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace zorn::ui {

class Form : public Control {
 public:
  // The window class is registered under `className`, so tools can find the window by it.
  Form(std::u16string className, std::u16string name, std::u16string caption);
  ~Form() override;

  void SetClientSize(int width, int height);
  void CenterOnScreen();
  void SetIcons(HICON big, HICON small);

  // Raises OnShow, then shows the window and gives the focus to the first tab stop.
  void Show();
  // Closes the window; closing the main form ends the message loop.
  void Close();

  std::function<void()> OnShow;
  // Asked before the window closes (a close command, Alt+F4, the taskbar, Close()); false
  // keeps it open.
  std::function<bool()> OnCloseQuery;
  // Sees every key before the focused control; setting the key to 0 consumes it.
  std::function<void(WORD& key, bool shift)> OnKeyDown;

  // Every tab stop of the window, in tab order.
  std::vector<Control*> TabStops() const;
  // The control that has the keyboard focus, or nullptr.
  Control* ActiveControl() const;
  // Moves the focus from `from` to the next (or previous) tab stop that can take it,
  // wrapping around at either end. Returns false when no control can take the focus.
  bool SelectNext(Control* from, bool forward);

  static Form* FromDescendant(HWND hwnd);
  // Keyboard preview, called by the message loop; true when the message was consumed.
  bool PreviewKeyMessage(const MSG& msg);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool HandleAccelerator(wchar_t ch);

  HWND lastFocus_ = nullptr;
};

}  // namespace zorn::ui
