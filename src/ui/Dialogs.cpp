// Message boxes owned by the main window.
#include "ui/Dialogs.h"

#include "ui/Application.h"
#include "ui/Form.h"

namespace zorn::ui {
namespace {

int Box(const std::u16string& text, const std::u16string& caption, UINT flags) {
  Form* main = Application::Get().MainForm();
  HWND owner = main && ::IsWindow(main->Handle()) ? main->Handle() : nullptr;
  return ::MessageBoxW(owner, sys::WP(text), sys::WP(caption), flags | MB_APPLMODAL);
}

}  // namespace

void ShowInfo(const std::u16string& text) {
  Box(text, kInfoCaption, MB_OK | MB_ICONINFORMATION);
}

bool AskYesNo(const std::u16string& text) { return AskYesNo(text, kQuestionCaption); }

bool AskYesNo(const std::u16string& text, const std::u16string& caption) {
  return Box(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskInfoYesNo(const std::u16string& text) {
  return Box(text, kInfoCaption, MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void ShowPlain(const std::u16string& text) { Box(text, Application::Get().Title(), MB_OK); }

void ShowErrorBox(const std::u16string& text) {
  Box(text, Application::Get().Title(), MB_OK | MB_ICONERROR);
}

}  // namespace zorn::ui
