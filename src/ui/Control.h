// The base of every widget: a window handle bound to a C++ object, the common properties
// (caption, enabled, visible, tag, place and size, colours, cursor, tab order), the click
// event, and painting that lets a control show its parent's background through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sys/win.h"
#include "ui/Application.h"

namespace zorn::ui {

// Colours in the platform's RGB form.
using Color = COLORREF;
inline constexpr Color kWhite = RGB(255, 255, 255);
inline constexpr Color kBlack = RGB(0, 0, 0);
inline constexpr Color kBlue = RGB(0, 0, 255);
inline constexpr Color kDisabledText = RGB(150, 150, 150);
Color HighlightColor();

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  HWND Handle() const { return hwnd_; }
  const std::u16string& Name() const { return name_; }
  Control* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }

  // Creates a child control owned by this one.
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
  }

  virtual std::u16string Caption() const;
  virtual void SetCaption(const std::u16string& text);

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  int Tag() const { return tag_; }
  void SetTag(int tag);

  // Places and sizes are in layout pixels (those of a 96-DPI screen); the window itself is
  // scaled to the screen's DPI. A top-level window's place is in screen pixels.
  Bounds GetBounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }

  // Background colour; a control without one shows its parent's background.
  void SetColor(Color color);
  bool HasColor() const { return hasColor_; }
  Color GetColor() const { return color_; }
  void SetFontColor(Color color);
  Color FontColor() const { return fontColor_; }
  void SetCursor(Cursor cursor) { cursor_ = cursor; }

  // Tab order among siblings; only tab stops take the focus from the keyboard.
  void SetTabOrder(int order) { tabOrder_ = order; }
  int TabOrder() const { return tabOrder_; }
  void SetTabStop(bool stop);
  bool TabStop() const { return tabStop_; }
  // Visible and enabled, with every parent.
  bool CanFocus() const;
  bool Focused() const;
  void SetFocus();

  // Moves this control to the top (or the bottom) of its siblings' z-order.
  void BringToFront();
  void SendToBack();
  // Index among the parent's child windows, top first (for tests of the z-order).
  int ZIndex() const;

  std::function<void(Control& sender)> OnClick;
  // Raises the click event as a click of the operator would.
  void Click();

  void Invalidate();

  static Control* FromHandle(HWND hwnd);

 protected:
  Control(Control* parent, std::u16string name);

  // Creates the window of one of the layer's own classes (painted by Paint).
  void CreateOwnWindow(const wchar_t* className, DWORD style, DWORD exStyle = 0);
  // Creates a system control (EDIT, COMBOBOX, BUTTON) and subclasses it.
  void CreateSystemWindow(const wchar_t* className, DWORD style, DWORD exStyle = 0);

  // Moves the window to the recorded bounds; a control whose window is larger than what
  // it shows (an opened drop-down list) adjusts this.
  virtual void ApplyBounds();

  // Messages of the control's own window; the default handles painting, cursor and clicks.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultHandling(UINT msg, WPARAM wp, LPARAM lp);

  // Paints the control's content over its background, in client coordinates.
  virtual void Paint(HDC /*dc*/, const RECT& /*client*/) {}
  // Paints what lies behind the control: its colour, or its parent's background.
  void PaintBackground(HDC dc);
  // Paints this control's background, and the pictures it holds, behind `child`.
  void PaintBackgroundFor(const Control& child, HDC dc);
  // A backdrop (a picture) is painted by its parent as part of the background.
  virtual bool IsBackdrop() const { return false; }
  virtual void PaintBackdrop(HDC /*dc*/) const {}
  // Whether a mouse click raises OnClick (own classes); system controls report clicks
  // through notifications instead.
  virtual bool ClicksOnMouseUp() const { return true; }

  // Notifications a system control sends to its parent, forwarded to the control.
  virtual bool HandleCommand(WORD /*code*/) { return false; }
  virtual bool HandleDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
  virtual HBRUSH HandleCtlColor(HDC /*dc*/) { return nullptr; }

  bool MouseOver() const { return mouseOver_; }
  virtual void MouseOverChanged() {}
  Color TextColor() const;

 private:
  static LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                       UINT_PTR id, DWORD_PTR ref) noexcept;
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  bool RouteToChild(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void Bind(HWND hwnd);
  void Unbind();
  void OnPaint();
  bool OnSetCursor();
  void TrackMouse();

  Control* parent_;
  std::u16string name_;
  std::vector<std::unique_ptr<Control>> children_;
  HWND hwnd_ = nullptr;
  bool systemControl_ = false;
  sys::unique_global_atom nameAtom_;
  int tag_ = 0;
  Bounds bounds_;
  bool hasColor_ = false;
  Color color_ = kWhite;
  Color fontColor_ = kBlack;
  Cursor cursor_ = Cursor::Default;
  int tabOrder_ = 0;
  bool tabStop_ = false;
  bool mouseOver_ = false;
  bool pressed_ = false;
  std::u16string text_;  // caption of own windows, kept here as well for painting

  friend class Form;
};

// Window properties through which tools outside the process read a control's name and tag.
inline constexpr wchar_t kNameProperty[] = L"zorn.name";
inline constexpr wchar_t kTagProperty[] = L"zorn.tag";

}  // namespace zorn::ui
