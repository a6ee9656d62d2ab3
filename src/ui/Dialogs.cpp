// Message boxes owned by the main window.
#include "ui/Dialogs.h"

#include <utility>

#include "deploy/InstallLog.h"
#include "ui/Application.h"
#include "ui/Form.h"

namespace zorn::ui {
namespace {

// Passes each message box through Box, which either asks the installed answerer or logs the text
// and shows the system's box over the main window. The public functions differ in caption, flags
// and kind, and the asking ones compare the result with IDYES. The answerer is a plain pointer
// that is not owned here, so it must live until another is installed.
BoxAnswerer* g_answerer = nullptr;

int Box(const std::u16string& text, const std::u16string& caption, UINT flags,
        BoxAnswerer::Kind kind) {
  if (g_answerer) {
    const bool yes = g_answerer->Answer(kind, text, caption);
    // An answerer says only yes or no; a box without MB_YESNO gives IDOK whatever it said.
    return (flags & MB_YESNO) ? (yes ? IDYES : IDNO) : IDOK;
  }
  deploy::LogStep(u"box: " + text);
  Form* main = Application::Get().MainForm();
  // Before the main window exists, or after it is destroyed, the box is shown without an owner.
  HWND owner = main && ::IsWindow(main->Handle()) ? main->Handle() : nullptr;
  return ::MessageBoxW(owner, sys::WP(text), sys::WP(caption), flags | MB_APPLMODAL);
}

}  // namespace

BoxAnswerer* SetBoxAnswerer(BoxAnswerer* answerer) { return std::exchange(g_answerer, answerer); }

void ShowInfo(const std::u16string& text) {
  Box(text, kInfoCaption, MB_OK | MB_ICONINFORMATION, BoxAnswerer::Kind::Info);
}

bool AskYesNo(const std::u16string& text) { return AskYesNo(text, kQuestionCaption); }

bool AskYesNo(const std::u16string& text, const std::u16string& caption) {
  return Box(text, caption, MB_YESNO | MB_ICONQUESTION, BoxAnswerer::Kind::Question) == IDYES;
}

bool AskInfoYesNo(const std::u16string& text) {
  return Box(text, kInfoCaption, MB_YESNO | MB_ICONINFORMATION, BoxAnswerer::Kind::InfoQuestion) == IDYES;
}

void ShowPlain(const std::u16string& text) { Box(text, Application::Get().Title(), MB_OK, BoxAnswerer::Kind::Plain); }

void ShowErrorBox(const std::u16string& text) {
  Box(text, Application::Get().Title(), MB_OK | MB_ICONERROR, BoxAnswerer::Kind::Error);
}

}  // namespace zorn::ui
