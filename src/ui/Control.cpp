// Binding of windows to controls, the common properties, painting and mouse handling.
#include "ui/Control.h"

#include <commctrl.h>

#include "ui/Dpi.h"

namespace zorn::ui {
namespace {

// Ties a window handle to a C++ object and runs what the widgets have in common. CreateOwnWindow
// or CreateSystemWindow makes the window, and Bind stores the object in a window property that
// FromHandle reads back. Messages enter through OwnWindowProc or SubclassProc and go to Dispatch,
// which first offers notifications to the child that sent them, then calls the virtual
// HandleMessage. A control without a colour has its background painted by its parent. Unbind ends
// the pairing on WM_NCDESTROY.
constexpr wchar_t kControlProperty[] = L"zorn.ctl";

UINT_PTR NextControlId() {
  static UINT_PTR id = 1000;
  return ++id;
}

// Where a child window lies in its parent's client area, in screen pixels.
POINT PlaceInParent(HWND child, HWND parent) {
  RECT rc{};
  ::GetWindowRect(child, &rc);
  POINT place{rc.left, rc.top};
  ::ScreenToClient(parent, &place);
  return place;
}

}  // namespace

Color HighlightColor() { return ::GetSysColor(COLOR_HIGHLIGHT); }

// The parent's colour is copied once, but hasColor_ stays false, so painting still asks the parent
// and a later change of its colour is not copied here.
Control::Control(Control* parent, std::u16string name) : parent_(parent), name_(std::move(name)) {
  if (parent_ && parent_->hasColor_) color_ = parent_->color_;
}

// Destroying a window also destroys its child windows, so each child object first removes its own
// while it still exists. Derived parts are already gone here, so messages sent by DestroyWindow
// reach the virtual methods of this base class.
Control::~Control() {
  children_.clear();  // children's windows go first
  if (hwnd_) ::DestroyWindow(hwnd_);
}

Control* Control::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<Control*>(::GetPropW(hwnd, kControlProperty)) : nullptr;
}

void Control::CreateOwnWindow(const wchar_t* className, DWORD style, DWORD exStyle) {
  HINSTANCE instance = Application::Get().Instance();
  RegisterWindowClass(className, OwnWindowProc);
  HWND parentHwnd = parent_ ? parent_->hwnd_ : nullptr;
  if (parentHwnd) style |= WS_CHILD | WS_CLIPSIBLINGS;
  // For a child window this parameter carries its identifier; for a top-level window it would be a
  // menu, so it stays null.
  HMENU id = parentHwnd ? reinterpret_cast<HMENU>(NextControlId()) : nullptr;
  ::CreateWindowExW(exStyle, className, L"", style | WS_CLIPCHILDREN, 0, 0, 0, 0, parentHwnd, id,
                    instance, this);
  // Bind sets hwnd_ during WM_NCCREATE, inside the call above. If creation fails after that,
  // WM_NCDESTROY clears it again, so hwnd_ tells the outcome.
  if (!hwnd_) throw Error(u"CreateWindowEx failed: " + sys::U(sys::SystemMessage(::GetLastError())));
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Application::Get().Font()), FALSE);
}

void Control::CreateSystemWindow(const wchar_t* className, DWORD style, DWORD exStyle) {
  systemControl_ = true;
  HWND created = ::CreateWindowExW(exStyle, className, L"", style | WS_CHILD | WS_CLIPSIBLINGS, 0,
                                   0, 0, 0, parent_->hwnd_,
                                   reinterpret_cast<HMENU>(NextControlId()),
                                   Application::Get().Instance(), nullptr);
  if (!created)
    throw Error(u"CreateWindowEx failed: " + sys::U(sys::SystemMessage(::GetLastError())));
  // Must precede the subclassing: DefaultHandling passes hwnd_ on, so it has to be set before the
  // first message reaches SubclassProc.
  Bind(created);
  ::SetWindowSubclass(created, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  ::SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(Application::Get().Font()), FALSE);
}

void Control::Bind(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetPropW(hwnd, kControlProperty, this);
  if (!name_.empty()) {
    // The property holds a global atom because another process can resolve that to text, whereas a
    // pointer would mean nothing there.
    nameAtom_.reset(::GlobalAddAtomW(sys::WP(name_)));
    ::SetPropW(hwnd, kNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(nameAtom_.get())));
  }
  ::SetPropW(hwnd, kTagProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(tag_)));
}

// The window is gone: its properties must be removed before it is freed.
void Control::Unbind() {
  ::RemovePropW(hwnd_, kControlProperty);
  ::RemovePropW(hwnd_, kNameProperty);
  ::RemovePropW(hwnd_, kTagProperty);
  // Makes the destructor skip DestroyWindow when the window went first, for example along with its
  // parent window.
  hwnd_ = nullptr;
}

LRESULT CALLBACK Control::OwnWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  Control* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<Control*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->Bind(hwnd);  // before anything else, so every later message finds the control
  } else {
    self = FromHandle(hwnd);
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no control is
  // bound yet.
  if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
  LRESULT result = 0;
  try {
    result = self->Dispatch(msg, wp, lp);
  } catch (...) {
    Application::Get().HandleException();
  }
  // Comes after Dispatch because handling this last message still needs hwnd_.
  if (msg == WM_NCDESTROY) self->Unbind();
  return result;
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR ref) noexcept {
  auto* self = reinterpret_cast<Control*>(ref);
  LRESULT result = 0;
  try {
    result = self->Dispatch(msg, wp, lp);
  } catch (...) {
    Application::Get().HandleException();
  }
  if (msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hwnd, SubclassProc, 0);
    self->Unbind();
  }
  return result;
}

LRESULT Control::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  // A notification the child has answered never reaches this control's HandleMessage.
  if (RouteToChild(msg, wp, lp, result)) return result;
  return HandleMessage(msg, wp, lp);
}

// Notifications of system controls arrive at their parent; the control answers them.
bool Control::RouteToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // Menu and accelerator commands carry no window in lp; FromHandle then gives null and the
      // message goes on to HandleMessage.
      if (Control* child = FromHandle(reinterpret_cast<HWND>(lp))) {
        if (child->HandleCommand(HIWORD(wp))) return true;
      }
      return false;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (Control* child = FromHandle(item.hwndItem); child && child->HandleDrawItem(item)) {
        result = TRUE;
        return true;
      }
      return false;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (Control* child = FromHandle(reinterpret_cast<HWND>(lp))) {
        if (HBRUSH brush = child->HandleCtlColor(reinterpret_cast<HDC>(wp))) {
          result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

LRESULT Control::DefaultHandling(UINT msg, WPARAM wp, LPARAM lp) {
  // Keeps the system control's own behaviour by calling the procedure that was there before the
  // subclassing.
  if (systemControl_) return ::DefSubclassProc(hwnd_, msg, wp, lp);
  return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Control::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      if (systemControl_) break;
      OnPaint();
      return 0;
    case WM_PRINTCLIENT:
      if (systemControl_) break;
      PaintBackground(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_ERASEBKGND:
      if (systemControl_) break;
      return 1;  // painted whole in WM_PAINT
    case WM_ENABLE:
      Invalidate();
      break;
    case WM_SETCURSOR:
      if (OnSetCursor()) return TRUE;
      break;
    case WM_MOUSEMOVE:
      TrackMouse();
      break;
    case WM_MOUSELEAVE:
      mouseOver_ = false;
      MouseOverChanged();
      break;
    case WM_LBUTTONDOWN:
      if (systemControl_ || !ClicksOnMouseUp()) break;
      // Arms the click. The capture brings the button release here even when the pointer has left
      // the window.
      pressed_ = true;
      ::SetCapture(hwnd_);
      if (tabStop_) ::SetFocus(hwnd_);
      return 0;
    case WM_LBUTTONUP:
      if (systemControl_ || !ClicksOnMouseUp() || !pressed_) break;
      {
        pressed_ = false;
        ::ReleaseCapture();
        POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        RECT rc;
        ::GetClientRect(hwnd_, &rc);
        // Releasing outside the client area cancels the click.
        if (::PtInRect(&rc, pt)) Click();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window drops the pending click.
      pressed_ = false;
      break;
    default:
      break;
  }
  return DefaultHandling(msg, wp, lp);
}

void Control::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd_, &ps);
  RECT rc;
  ::GetClientRect(hwnd_, &rc);
  const int w = rc.right, h = rc.bottom;
  if (w > 0 && h > 0) {
    // Drawn off screen first, so that background and content appear at once.
    sys::unique_hdc memory(::CreateCompatibleDC(dc));
    // Made from the window's dc, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would have no colours.
    sys::unique_hbitmap bitmap(::CreateCompatibleBitmap(dc, w, h));
    // Declared after the bitmap and the DC, the guards are destroyed before either of them is.
    sys::SelectGuard selectBitmap(memory.get(), bitmap.get());
    sys::SelectGuard selectFont(memory.get(), Application::Get().Font());
    PaintBackground(memory.get());
    ::SetBkMode(memory.get(), TRANSPARENT);
    ::SetTextColor(memory.get(), TextColor());
    Paint(memory.get(), rc);
    ::BitBlt(dc, 0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
  }
  ::EndPaint(hwnd_, &ps);
}

void Control::PaintBackground(HDC dc) {
  // The search for a colour climbs parent by parent; a top-level window without one ends it with
  // white.
  if (hasColor_ || !parent_) {
    RECT rc{};
    ::GetClientRect(hwnd_, &rc);
    sys::unique_hbrush brush(::CreateSolidBrush(hasColor_ ? color_ : kWhite));
    ::FillRect(dc, &rc, brush.get());
  } else {
    parent_->PaintBackgroundFor(*this, dc);
  }
}

void Control::PaintBackgroundFor(const Control& child, HDC dc) {
  // Shifts the origin so that the parent's drawing lines up with the child. For a child at (40,
  // 30) the offset is (-40, -30), and a backdrop at (50, 35) then starts at (10, 5) in the child.
  // Nested parents add up their offsets, so each level restores the origin it found.
  const POINT childPlace = PlaceInParent(child.hwnd_, hwnd_);
  POINT origin;
  ::OffsetViewportOrgEx(dc, -childPlace.x, -childPlace.y, &origin);
  PaintBackground(dc);
  for (const auto& backdrop : children_) {
    if (backdrop.get() == &child || !backdrop->IsBackdrop() || !backdrop->Visible()) continue;
    const POINT backdropPlace = PlaceInParent(backdrop->hwnd_, hwnd_);
    POINT inner;
    ::OffsetViewportOrgEx(dc, backdropPlace.x, backdropPlace.y, &inner);
    backdrop->PaintBackdrop(dc);
    ::SetViewportOrgEx(dc, inner.x, inner.y, nullptr);
  }
  ::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

bool Control::OnSetCursor() {
  Cursor cursor = Application::Get().GetCursor();
  // The application-wide cursor wins over the control's own; if both are Default, the message gets
  // its default handling.
  if (cursor == Cursor::Default) cursor = cursor_;
  if (cursor == Cursor::Default) return false;
  ::SetCursor(LoadCursorFor(cursor));
  return true;
}

void Control::TrackMouse() {
  // A leave request serves once. WM_MOUSELEAVE clears the flag, and the next move asks again.
  if (mouseOver_) return;
  mouseOver_ = true;
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd_, 0};
  ::TrackMouseEvent(&tme);
  MouseOverChanged();
}

Color Control::TextColor() const { return Enabled() ? fontColor_ : kDisabledText; }

std::u16string Control::Caption() const {
  if (!systemControl_) return text_;
  // System controls can change their text themselves, so the window is asked. The buffer has one
  // extra place for the terminator: length 5 needs 6, and the resize drops it again.
  const int n = ::GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  const int got = ::GetWindowTextW(hwnd_, text.data(), n + 1);
  text.resize(static_cast<size_t>(got));
  return sys::U(text);
}

void Control::SetCaption(const std::u16string& text) {
  text_ = text;
  ::SetWindowTextW(hwnd_, sys::WP(text));
  Invalidate();
}

bool Control::Enabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }

void Control::SetEnabled(bool enabled) {
  ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
  Invalidate();
}

bool Control::Visible() const {
  // Reads the control's own style bit; IsWindowVisible would also depend on the parents, which
  // CanFocus checks one by one.
  return hwnd_ && (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Control::SetVisible(bool visible) { ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE); }

void Control::SetTag(int tag) {
  tag_ = tag;
  ::SetPropW(hwnd_, kTagProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(tag)));
}

void Control::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, width, height};
  // Virtual, so ComboBox can add room for its opened list while bounds_ keeps the closed size.
  ApplyBounds();
}

// A top-level window's place is in screen pixels already; everything else is scaled.
void Control::ApplyBounds() {
  // At 144 DPI a left of 100 becomes 150 for a child but stays 100 for a top-level window; width
  // and height are scaled for both.
  const bool child = parent_ != nullptr;
  ::MoveWindow(hwnd_, child ? Scale(bounds_.left) : bounds_.left,
               child ? Scale(bounds_.top) : bounds_.top, Scale(bounds_.width),
               Scale(bounds_.height), TRUE);
}

void Control::SetColor(Color color) {
  hasColor_ = true;
  color_ = color;
  Invalidate();
}

void Control::SetFontColor(Color color) {
  fontColor_ = color;
  Invalidate();
}

void Control::SetTabStop(bool stop) {
  tabStop_ = stop;
  LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
  style = stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  ::SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
}

bool Control::CanFocus() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

bool Control::Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }

void Control::SetFocus() { ::SetFocus(hwnd_); }

void Control::BringToFront() {
  ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Control::SendToBack() {
  ::SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int Control::ZIndex() const {
  int index = 0;
  // Walks the siblings from the topmost, which has index 0.
  for (HWND w = ::GetWindow(hwnd_, GW_HWNDFIRST); w; w = ::GetWindow(w, GW_HWNDNEXT), ++index) {
    if (w == hwnd_) return index;
  }
  return -1;
}

void Control::Click() {
  // RunEvent stops the handler's exceptions, so callers of Click carry on normally after a failed
  // handler.
  if (OnClick) RunEvent([this] { OnClick(*this); });
}

void Control::Invalidate() {
  // No erase is requested, since own windows paint their background in OnPaint.
  if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

}  // namespace zorn::ui
