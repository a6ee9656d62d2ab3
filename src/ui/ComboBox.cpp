// Items and selection of the drop-down list.
#include "ui/ComboBox.h"

#include "ui/Dpi.h"

namespace zorn::ui {

// Height of the opened list below the closed field.
constexpr int kDropDownHeight = 120;
// The closed field is its item height plus the control's frame (screen pixels).
constexpr int kComboFrame = 6;

ComboBox::ComboBox(Control* parent, std::u16string name) : Control(parent, std::move(name)) {
  CreateSystemWindow(L"COMBOBOX", WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST);
  SetTabStop(true);
}

void ComboBox::SetItems(const std::vector<std::u16string>& items) {
  ::SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  for (const auto& item : items)
    ::SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sys::WP(item)));
}

int ComboBox::ItemIndex() const {
  return static_cast<int>(::SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}

void ComboBox::SetItemIndex(int index) { ::SendMessageW(Handle(), CB_SETCURSEL, index, 0); }

void ComboBox::ApplyBounds() {
  const Bounds b = GetBounds();
  ::SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(b.height) - kComboFrame);
  ::MoveWindow(Handle(), Scale(b.left), Scale(b.top), Scale(b.width),
               Scale(b.height + kDropDownHeight), TRUE);
}

}  // namespace zorn::ui
