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

// Where the boxes go. Without an answerer they are shown to the operator; an unattended
// run installs one that answers each box itself (and writes its text to the log), so that
// the window's handlers run the same steps with nobody in front of the screen.
class BoxAnswerer {
 public:
  enum class Kind { Info, Question, InfoQuestion, Plain, Error };
  virtual ~BoxAnswerer() = default;
  // True for Yes (OK for a box without a question).
  virtual bool Answer(Kind kind, const std::u16string& text, const std::u16string& caption) = 0;
};
// Installs the answerer (nullptr: the real boxes again); returns the previous one.
BoxAnswerer* SetBoxAnswerer(BoxAnswerer* answerer);

// Captions of the boxes.
inline constexpr char16_t kInfoCaption[] = u"Information";
inline constexpr char16_t kQuestionCaption[] = u"Confirm";

}  // namespace zorn::ui
