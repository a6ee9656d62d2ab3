// The extractor's boxes on Win32: MessageBoxW for the button sets it knows, and a dialog
// built in code (the table's button captions, an optional masked edit field) for the
// password question and every other button set.
#include <vector>

#include "base/Hooks.h"
#include "sys/win.h"
#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

// Shows the extractor's message and password questions as modal boxes and returns the chosen
// button's modal result. An unattended run gets its answer without a box. Otherwise, button sets
// that MessageBoxW offers go to it, and the rest, like each password question, go to CodeBuiltBox.
// That lays out the controls in dialog units, writes them into an in-memory template and runs it
// with BoxProc, which shares a BoxState on the caller's stack to bring back the typed text.
constexpr int kEditId = 100;
// Button ids are the values of kResults, so the edit and text ids must stay apart from those:
// BoxProc tells the controls apart by number alone.
constexpr int kTextId = 101;

// Modal results of the buttons, in TMsgDlgBtn order.
constexpr int kResults[12] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                              mrIgnore, mrAll, mrNoToAll, mrYesToAll, 9,       8};

// Builds a DLGTEMPLATE in memory: WORD-based records, items DWORD-aligned.
class TemplateWriter {
 public:
  void Word(WORD w) { data_.push_back(w); }
  void DWord(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  // Pads to an even count of words: after 23 words one zero is added, after 24 none. This counts
  // from the start of the vector, so the template must begin at its first element.
  void Align() {
    if (data_.size() % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
            const std::wstring& text) {
    Align();
    DWord(style | WS_CHILD | WS_VISIBLE);
    DWord(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    // 0xFFFF announces that the class follows as a one-word atom, not as a zero-terminated name.
    Word(0xFFFF);
    Word(cls);
    Text(text);
    Word(0);  // no creation data
  }
  std::vector<WORD>& Data() { return data_; }

 private:
  std::vector<WORD> data_;
};

struct BoxState {
  bool hasEdit;
  std::wstring typed;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Only this message carries the state pointer, so it is kept in the window's user slot for the
    // later commands.
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      if (reinterpret_cast<BoxState*>(lParam)->hasEdit) {
        ::SetFocus(::GetDlgItem(hwnd, kEditId));
        // FALSE keeps the focus just set; TRUE would let the dialog manager place it on its own
        // choice of control.
        return FALSE;
      }
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Notifications of the edit field and the text must not end the box; whatever else arrives
      // as a click does, with its id as the result. Escape arrives here too, as IDCANCEL, even
      // when no Cancel button is shown.
      if (HIWORD(wParam) != BN_CLICKED || id == kEditId || id == kTextId) break;
      auto* state = reinterpret_cast<BoxState*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
      // The text is fetched before EndDialog and for OK only, at most 511 characters of it; after
      // any other answer typed stays empty.
      if (state && state->hasEdit && id == IDOK) {
        wchar_t buf[512] = L"";
        ::GetDlgItemTextW(hwnd, kEditId, buf, 512);
        state->typed = buf;
      }
      ::EndDialog(hwnd, id);
      return TRUE;
    }
    case WM_CLOSE: ::EndDialog(hwnd, IDCANCEL); return TRUE;
    default: break;
  }
  return FALSE;
}

int CodeBuiltBox(intptr_t owner, const std::u16string& title, const std::u16string& text,
                 TMsgDlgButtons buttons, const ButtonCaptions& captions, bool withEdit,
                 std::u16string* typed) {
  std::vector<int> shown;
  for (int b = 0; b < 12; ++b) {
    if (buttons.Has(static_cast<TMsgDlgBtn>(b))) shown.push_back(b);
  }
  // A box without buttons could not be answered by one, so an empty set gets OK.
  if (shown.empty()) shown.push_back(static_cast<int>(mbOK));
  // Each button takes 55 units, 50 wide and 5 of gap, with margins of 7 at both sides. Three
  // buttons need 179 and get the minimum of 200; four get 234.
  const short width =
      static_cast<short>(std::max<int>(200, 14 + 55 * static_cast<int>(shown.size())));
  // Rough text height: about 4 dialog units a character, 9 a line.
  int lines = 0;
  size_t run = 0;
  const size_t perLine = static_cast<size_t>((width - 14) / 4);
  // The loop runs one step past the end to count the last line, so an empty text still gets one
  // line. At width 200 a line holds 46 characters: a run of 100 gives 1 + 100 / 46 = 3 lines, 27
  // units high.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\n') {
      lines += 1 + static_cast<int>(run / perLine);
      run = 0;
    } else if (text[i] != u'\r') {
      ++run;
    }
  }
  const short textHeight = static_cast<short>(9 * lines);
  short y = static_cast<short>(7 + textHeight + 4);
  const short editY = y;
  // The edit field pushes the buttons down by 18. With one line of text, the buttons stand at 20
  // and the box is 41 high; with the field, at 38 and 59.
  if (withEdit) y = static_cast<short>(y + 12 + 6);
  const short buttonsY = y;
  const short height = static_cast<short>(buttonsY + 14 + 7);

  TemplateWriter t;
  // The count must match the Item calls below, since the system reads just as many records from
  // the template.
  const int items = 1 + (withEdit ? 1 : 0) + static_cast<int>(shown.size());
  t.DWord(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.DWord(0);
  t.Word(static_cast<WORD>(items));
  t.Word(0);
  t.Word(0);
  t.Word(static_cast<WORD>(width));
  t.Word(static_cast<WORD>(height));
  t.Word(0);  // no menu
  t.Word(0);  // standard class
  t.Text(sys::W(title));
  // The font size and name are expected here because the style has DS_SETFONT; without that flag
  // they would be misread.
  t.Word(9);
  t.Text(L"MS Shell Dlg");
  t.Item(SS_LEFT, 7, 7, static_cast<short>(width - 14), textHeight, kTextId, 0x0082, sys::W(text));
  if (withEdit) {
    t.Item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, editY,
           static_cast<short>(width - 14), 12, kEditId, 0x0081, L"");
  }
  // Right-aligns the row: two buttons at width 200 start at 88 and 143, and the second ends at
  // 193, leaving the margin of 7. The first one shown is the default button.
  short x = static_cast<short>(width - 7 - 55 * static_cast<int>(shown.size()) + 5);
  bool first = true;
  for (int b : shown) {
    t.Item((first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, buttonsY, 50, 14,
           static_cast<WORD>(kResults[b]), 0x0080, sys::W(captions.text[b]));
    x = static_cast<short>(x + 55);
    first = false;
  }
  BoxState state{withEdit, {}};
  const INT_PTR r = ::DialogBoxIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.Data().data()),
      reinterpret_cast<HWND>(owner), BoxProc, reinterpret_cast<LPARAM>(&state));
  // Overwritten whatever the answer, so a cancelled question hands back an empty text.
  if (typed) *typed = sys::U(state.typed);
  // A box that could not be created gives 0 or -1, which counts as cancelled.
  return r <= 0 ? mrCancel : static_cast<int>(r);
}

}  // namespace

int ShowMessageBox(intptr_t owner, const std::u16string& title, const std::u16string& text,
                   TMsgDlgButtons buttons, TZXDialogKind kind, const ButtonCaptions& captions) {
  if (NoteIfUnattended(title, text)) return UnseenBoxAnswer(buttons);
  static constexpr UINT kIcons[] = {MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONASTERISK,
                                    MB_ICONQUESTION, 0};
  UINT type;
  // The sets must match exactly. MessageBoxW labels its buttons itself, so captions matter only in
  // the last branch.
  if (buttons == TMsgDlgButtons{mbOK})
    type = MB_OK;
  else if (buttons == TMsgDlgButtons{mbOK, mbCancel})
    type = MB_OKCANCEL;
  else if (buttons == TMsgDlgButtons{mbYes, mbNo})
    type = MB_YESNO;
  else if (buttons == TMsgDlgButtons{mbYes, mbNo, mbCancel})
    type = MB_YESNOCANCEL;
  else if (buttons == TMsgDlgButtons{mbAbort, mbRetry, mbIgnore})
    type = MB_ABORTRETRYIGNORE;
  else if (buttons == TMsgDlgButtons{mbRetry, mbCancel})
    type = MB_RETRYCANCEL;
  else {
    // The code-built box shows no icon, so the kind is told by its sound alone; a kind whose entry
    // is 0 stays silent.
    if (kIcons[static_cast<int>(kind)]) ::MessageBeep(kIcons[static_cast<int>(kind)]);
    return CodeBuiltBox(owner, title, text, buttons, captions, false, nullptr);
  }
  return ::MessageBoxW(reinterpret_cast<HWND>(owner), sys::W(text).c_str(), sys::W(title).c_str(),
                       type | kIcons[static_cast<int>(kind)] | MB_APPLMODAL);
}

int ShowPasswordBox(intptr_t owner, const std::u16string& title, const std::u16string& prompt,
                    TMsgDlgButtons buttons, const ButtonCaptions& captions, std::u16string& text) {
  if (NoteIfUnattended(title, prompt)) {
    text.clear();
    return mrCancel;
  }
  return CodeBuiltBox(owner, title, prompt, buttons, captions, true, &text);
}

}  // namespace zorn::zip::port
