// The operator's message boxes. All are modal to the main window and use the system's box,
// so that tests can find and answer them through the GUI driver.
#pragma once

#include <string>

namespace zorn::ui {

// An information box with a single OK button.
void ShowInfo(const std::u16string& text);
// A question box with Yes and No; true when the answer is Yes.
bool AskYesNo(const std::u16string& text);
// An information box with Yes and No; true when the answer is Yes.
bool AskInfoYesNo(const std::u16string& text);
// The same under a caption of the caller's.
bool AskYesNo(const std::u16string& text, const std::u16string& caption);
// The plain box: the text, the application's title, OK.
void ShowPlain(const std::u16string& text);
// The default error box for errors that no handler catches.
void ShowErrorBox(const std::u16string& text);

// Captions of the boxes.
inline constexpr char16_t kInfoCaption[] = u"Information";
inline constexpr char16_t kQuestionCaption[] = u"Confirm";

}  // namespace zorn::ui
