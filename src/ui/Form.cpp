// Top-level window behaviour: show, close, focus keeping and keyboard navigation.
#include "ui/Form.h"

#include <algorithm>
#include <cwctype>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Dpi.h"

namespace zorn::ui {
namespace {

// Depth first in tab order: a container's children follow the container's place.
void CollectInTabOrder(const Control& parent, std::vector<Control*>& out, bool tabStopsOnly) {
  std::vector<Control*> children;
  for (const auto& c : parent.Children()) children.push_back(c.get());
  // The sort is stable, so children that share a tab order keep the order they have in Children().
  std::stable_sort(children.begin(), children.end(),
                   [](Control* a, Control* b) { return a->TabOrder() < b->TabOrder(); });
  for (Control* child : children) {
    // A control that is no tab stop is left out, yet its children are still visited; otherwise
    // fields inside a panel could not be reached.
    if (!tabStopsOnly || child->TabStop()) out.push_back(child);
    CollectInTabOrder(*child, out, tabStopsOnly);
  }
}

}  // namespace

Form::Form(std::u16string className, std::u16string name, std::u16string caption)
    : Control(nullptr, std::move(name)) {
  CreateOwnWindow(sys::WP(className), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_APPWINDOW);
  SetCaption(caption);
}

Form::~Form() = default;

void Form::SetClientSize(int width, int height) {
  RECT rc{0, 0, width, height};
  ::AdjustWindowRectEx(&rc, static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  // A frame moves the rectangle's left and top below zero, so the outer size is the difference of
  // the edges, not right and bottom alone.
  SetBounds(Left(), Top(), rc.right - rc.left, rc.bottom - rc.top);
}

void Form::CenterOnScreen() {
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  SetBounds((sw - Scale(Width())) / 2, (sh - Scale(Height())) / 2, Width(), Height());
}

void Form::SetIcons(HICON big, HICON small) {
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void Form::Show() {
  // The handler runs while the window is still hidden on a first show, so what it fills in is
  // there at the first painting.
  if (OnShow) RunEvent(OnShow);
  ::ShowWindow(Handle(), SW_SHOW);
  ::UpdateWindow(Handle());
  ::SetForegroundWindow(Handle());
  // A focus that is already on one of the form's controls stays; otherwise the search starts
  // before the first stop.
  if (!ActiveControl()) SelectNext(nullptr, true);
}

// SendMessage returns only after WM_CLOSE is handled, so by then the window is destroyed or
// OnCloseQuery has kept it open.
void Form::Close() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

std::vector<Control*> Form::TabStops() const {
  std::vector<Control*> out;
  CollectInTabOrder(*this, out, true);
  return out;
}

Control* Form::ActiveControl() const {
  // The focus may be in a window that is no Control itself, so the search climbs through the
  // parents to the nearest one that is. A control of another form counts as no active control
  // here.
  for (HWND w = ::GetFocus(); w && w != Handle(); w = ::GetParent(w)) {
    if (Control* c = FromHandle(w)) return FromDescendant(w) == this ? c : nullptr;
  }
  return nullptr;
}

bool Form::SelectNext(Control* from, bool forward) {
  const std::vector<Control*> stops = TabStops();
  if (stops.empty()) return false;
  const int n = static_cast<int>(stops.size());
  auto it = std::find(stops.begin(), stops.end(), from);
  // When `from` is no tab stop, the search starts just outside the list: from -1 the first step
  // forward gives index 0, from n the first step back gives n - 1.
  int start = it == stops.end() ? (forward ? -1 : n) : static_cast<int>(it - stops.begin());
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n. With 4 stops, one
    // step back from index 0 gives -1, then 3.
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    if (stops[i] != from && stops[i]->CanFocus()) {
      stops[i]->SetFocus();
      return true;
    }
  }
  return false;
}

Form* Form::FromDescendant(HWND hwnd) {
  if (!hwnd) return nullptr;
  HWND root = ::GetAncestor(hwnd, GA_ROOT);
  return dynamic_cast<Form*>(FromHandle(root));
}

bool Form::PreviewKeyMessage(const MSG& msg) {
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  if (msg.message == WM_KEYDOWN) {
    WORD key = static_cast<WORD>(msg.wParam);
    if (OnKeyDown) {
      RunEvent([&] { OnKeyDown(key, shift); });
      // `key` is a copy. A handler that changes it to another value affects only the tab test
      // below, as the message itself keeps its key.
      if (key == 0) return true;
    }
    if (key == VK_TAB) {
      SelectNext(ActiveControl(), !shift);
      return true;
    }
  } else if (msg.message == WM_SYSCHAR) {
    // Alt with a letter arrives as WM_SYSCHAR; an unmatched one returns false, so the message goes
    // on its usual way.
    return HandleAccelerator(static_cast<wchar_t>(msg.wParam));
  } else if (msg.message == WM_CHAR && (msg.wParam == L'\t')) {
    return true;  // the tab was handled as navigation
  }
  return false;
}

bool Form::HandleAccelerator(wchar_t ch) {
  std::vector<Control*> all;
  CollectInTabOrder(*this, all, false);
  for (Control* c : all) {
    auto* button = dynamic_cast<Button*>(c);
    // When several buttons share a letter, the first in tab order that can take the focus is
    // clicked and the others are not tried.
    if (button && button->CanFocus() && button->HasAccelerator(ch)) {
      button->Click();
      return true;
    }
  }
  return false;
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ACTIVATE:
      // Keep the focused control while another window (a message box) is active.
      if (LOWORD(wp) == WA_INACTIVE) {
        lastFocus_ = ::GetFocus();
      } else if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsWindowEnabled(lastFocus_)) {
        ::SetFocus(lastFocus_);
        // Returning here keeps the system's default handling, which focuses the form itself, from
        // undoing the restored focus.
        return 0;
      }
      break;
    case WM_CLOSE: {
      bool canClose = true;
      // Without a handler the answer stays true and the window closes.
      if (OnCloseQuery) RunEvent([&] { canClose = OnCloseQuery(); });
      if (canClose) ::DestroyWindow(Handle());
      return 0;
    }
    case WM_DESTROY:
      // The quit message is posted on destruction and not on the close request, so a refused close
      // leaves the message loop running.
      if (Application::Get().MainForm() == this) ::PostQuitMessage(0);
      break;
    default:
      break;
  }
  return Control::HandleMessage(msg, wp, lp);
}

}  // namespace zorn::ui
