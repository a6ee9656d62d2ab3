// The application object: the message loop with key preview and accelerators, message
// processing during long operations, the application-wide cursor and font, and the
// default error display at the edge of every event.
#pragma once

#include <string>
#include <utility>

#include "base/Error.h"
#include "sys/win.h"

namespace zorn::ui {

class Form;

enum class Cursor { Default, Arrow, Hand, Wait };

class Application {
 public:
  static Application& Get();

  // Registers the window classes and loads the user-interface font.
  void Initialize(HINSTANCE instance, std::u16string title);
  HINSTANCE Instance() const { return instance_; }
  const std::u16string& Title() const { return title_; }
  HFONT Font() const { return font_.get(); }
  // The face the font was created with, as the system reports it.
  const std::u16string& FontFace() const { return fontFace_; }

  void SetMainForm(Form* form) { mainForm_ = form; }
  Form* MainForm() const { return mainForm_; }

  // Runs the message loop until the main form is closed; returns the exit code.
  int Run();
  // Lets the windows process every pending message, then returns.
  void ProcessMessages();

  // The application-wide cursor: anything but Default overrides every control's own.
  void SetCursor(Cursor cursor);
  Cursor GetCursor() const { return cursor_; }

  // Shows the current exception in the default error box, except the silent abort.
  // Call only from inside a catch block.
  void HandleException() noexcept;

 private:
  Application() = default;
  void Dispatch(MSG& msg);
  void LoadUiFont();

  HINSTANCE instance_ = nullptr;
  std::u16string title_;
  sys::unique_font_resource fontResource_;
  sys::unique_hfont font_;
  std::u16string fontFace_;
  Form* mainForm_ = nullptr;
  Cursor cursor_ = Cursor::Default;
};

HCURSOR LoadCursorFor(Cursor cursor);

// Registers a window class of the application once; later calls do nothing.
void RegisterWindowClass(const wchar_t* className, WNDPROC procedure);

// Runs an event handler: the silent abort ends it quietly, every other error is shown in
// the default error box. Nothing escapes into the window procedure.
template <typename F>
void RunEvent(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (...) {
    Application::Get().HandleException();
  }
}

}  // namespace zorn::ui
