// Creation of the edit control.
#include "ui/Edit.h"

namespace zorn::ui {

// Creates a white single-line system edit field with optional capitals or password echo, and puts
// text from elsewhere into the same capitals.
std::u16string AsTypedInUpperCase(std::u16string text) {
  std::wstring wide = sys::W(text);
  if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return sys::U(wide);
}

Edit::Edit(Control* parent, std::u16string name, EditOptions options)
    : Control(parent, std::move(name)), background_(::CreateSolidBrush(kWhite)) {
  DWORD style = WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT;
  if (options.upperCase) style |= ES_UPPERCASE;
  if (options.password) style |= ES_PASSWORD;
  CreateSystemWindow(L"EDIT", style);
  if (options.password) ::SendMessageW(Handle(), EM_SETPASSWORDCHAR, L'*', 0);
  SetTabStop(true);
}

HBRUSH Edit::HandleCtlColor(HDC dc) {
  ::SetBkColor(dc, kWhite);
  ::SetTextColor(dc, TextColor());
  // The control keeps owning this brush, because the system goes on painting with it after the
  // return.
  return background_.get();
}

}  // namespace zorn::ui
