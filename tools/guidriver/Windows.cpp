// Window enumeration and description.
#include "Windows.h"

#include <commctrl.h>

namespace {

// Finds windows of another process by class and process id, and turns them, their controls and
// their message boxes into JSON. Controls are looked up by a name attached to the window as a
// property, and lookups enumerate the windows anew, so nothing is remembered between calls. Texts
// and control states are requested with messages that give up after two seconds, so that a busy
// program does not hold the driver for good.
constexpr wchar_t kNameProperty[] = L"zorn.name";
constexpr wchar_t kTagProperty[] = L"zorn.tag";

// Carries the search through the single LPARAM of EnumWindows: pid and cls go in, found comes out
// and stays null without a match.
struct FindState {
  DWORD pid;  // 0: any process
  const wchar_t* cls;
  HWND found;
};

bool IsOfClass(HWND hwnd, const wchar_t* cls) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  return std::wstring_view(name) == cls;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

// The first visible top-level window of the class (and of the process, unless its id is 0).
BOOL CALLBACK FindOfProcess(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<FindState*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if ((s->pid == 0 || pid == s->pid) && ::IsWindowVisible(hwnd) && IsOfClass(hwnd, s->cls)) {
    s->found = hwnd;
    // Ends the enumeration at the first match. EnumWindows then returns FALSE as well, so the
    // caller goes by found, not by that result.
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(const wchar_t* cls, DWORD pid) {
  FindState state{pid, cls, nullptr};
  ::EnumWindows(FindOfProcess, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

}  // namespace

HWND FindInstaller(DWORD timeoutMs, DWORD pid) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    // Looks before it checks the deadline, so a timeout of 0 still makes one search.
    HWND hwnd = FindTopLevel(kInstallerClass, pid);
    if (hwnd) return hwnd;
    if (::GetTickCount64() >= deadline) return nullptr;
    ::Sleep(50);
  }
}

// EnumChildWindows also goes into the children of children, so controls nested in panels are in
// the list.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> out;
  ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::u16string ControlName(HWND hwnd) {
  // The property holds the number of a global atom, not a pointer: a string's address in the other
  // process would mean nothing here, while the global atom table is shared. A window without the
  // property gets an empty name.
  const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(::GetPropW(hwnd, kNameProperty)));
  if (!atom) return {};
  wchar_t name[256] = {};
  const UINT n = ::GlobalGetAtomNameW(atom, name, 256);
  return zorn::sys::U(std::wstring_view(name, n));
}

std::u16string WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  DWORD_PTR got = 0;
  std::wstring text;
  if (::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    // One more than the length, for the terminator: "Next" reports 4, is fetched into 5 characters
    // and cut back to the 4 copied. A text that grew between the two messages comes back cut to
    // the earlier length.
    text.assign(length + 1, L'\0');
    if (::SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                              SMTO_ABORTIFHUNG, 2000, &got)) {
      text.resize(got);
      return zorn::sys::U(text);
    }
  }
  // A program busy in a long call (a slow download between its progress events) does not
  // answer in time: the text the system keeps for the window, as SetWindowText left it.
  text.assign(4096, L'\0');
  // Reads the text without sending a message, so a hung window cannot delay it; at most 4095
  // characters, and empty on failure.
  text.resize(static_cast<size_t>(
      ::InternalGetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return zorn::sys::U(text);
}

std::u16string ClassName(HWND hwnd) {
  wchar_t name[128] = {};
  const int n = ::GetClassNameW(hwnd, name, 128);
  return zorn::sys::U(std::wstring_view(name, static_cast<size_t>(n)));
}

// The main window itself is tried first, then its descendants; with duplicate names the first one
// found wins. An empty name matches the first window that has no name.
HWND FindControl(HWND main, const std::u16string& name) {
  if (ControlName(main) == name) return main;
  for (HWND hwnd : Descendants(main)) {
    if (ControlName(hwnd) == name) return hwnd;
  }
  return nullptr;
}

HWND FocusedWindow(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // GetFocus would see only the calling thread's own input queue, so the window's thread is asked
  // about instead. The call fails unless cbSize is set before it.
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

HWND FindMessageBox(HWND main, DWORD pid) {
  // A given main window overrides the pid passed in. The class searched for is the system's dialog
  // class, so other visible dialogs of that class match too.
  if (main) ::GetWindowThreadProcessId(main, &pid);
  return FindTopLevel(L"#32770", pid);
}

JsonObject DescribeControl(HWND hwnd, HWND main) {
  RECT window{};
  ::GetWindowRect(hwnd, &window);
  POINT topLeft{window.left, window.top};
  // Turns the screen position into one relative to the parent's client area: screen (130, 250)
  // with the client area starting at (100, 200) gives left 30, top 50. The main window keeps its
  // screen position.
  if (HWND parent = ::GetParent(hwnd); parent && hwnd != main) ::ScreenToClient(parent, &topLeft);
  const std::u16string cls = ClassName(hwnd);
  JsonObject o;
  o.Add("name", ControlName(hwnd))
      .Add("id", static_cast<long long>(::GetDlgCtrlID(hwnd)))
      .Add("class", cls)
      .Add("text", WindowText(hwnd))
      .Add("left", static_cast<long long>(topLeft.x))
      .Add("top", static_cast<long long>(topLeft.y))
      .Add("width", static_cast<long long>(window.right - window.left))
      .Add("height", static_cast<long long>(window.bottom - window.top))
      .Add("screen_left", static_cast<long long>(window.left))
      .Add("screen_top", static_cast<long long>(window.top))
      .Add("enabled", ::IsWindowEnabled(hwnd) != FALSE)
      .Add("visible", ::IsWindowVisible(hwnd) != FALSE)
      .Add("focused", FocusedWindow(main) == hwnd)
      .Add("tag", static_cast<long long>(reinterpret_cast<INT_PTR>(::GetPropW(hwnd, kTagProperty))))
      .Add("parent", ControlName(::GetParent(hwnd)));
  int z = 0;
  // Counts the siblings above the window in the Z order, so the topmost has 0.
  for (HWND w = ::GetWindow(hwnd, GW_HWNDFIRST); w && w != hwnd; w = ::GetWindow(w, GW_HWNDNEXT)) ++z;
  o.Add("z", static_cast<long long>(z));
  DWORD_PTR value = 0;
  if (cls == u"ZCheckBox") {
    ::SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &value);
    o.Add("checked", value == BST_CHECKED);
  } else if (cls == u"ComboBox") {
    ::SendMessageTimeoutW(hwnd, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &value);
    // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected; going through int keeps that -1
    // where a 32-bit unsigned value would print as 4294967295.
    o.Add("index", static_cast<long long>(static_cast<int>(value)));
  } else if (cls == u"ZProgressBar") {
    ::SendMessageTimeoutW(hwnd, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &value);
    o.Add("position", static_cast<long long>(static_cast<int>(value)));
    ::SendMessageTimeoutW(hwnd, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 2000, &value);
    // FALSE as the message's first parameter asks for the upper limit of the range; TRUE would ask
    // for the lower.
    o.Add("maximum", static_cast<long long>(static_cast<int>(value)));
  } else if (cls == u"Edit") {
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    o.Add("uppercase", (style & ES_UPPERCASE) != 0).Add("password", (style & ES_PASSWORD) != 0);
  }
  return o;
}

std::vector<std::pair<HWND, std::u16string>> MessageBoxButtons(HWND box) {
  std::vector<std::pair<HWND, std::u16string>> buttons;
  for (HWND hwnd : Descendants(box)) {
    if (ClassName(hwnd) == u"Button" && ::IsWindowVisible(hwnd))
      buttons.emplace_back(hwnd, WindowText(hwnd));
  }
  return buttons;
}

JsonObject DescribeMessageBox(HWND box) {
  std::u16string text;
  for (HWND hwnd : Descendants(box)) {
    if (ClassName(hwnd) == u"Static") {
      const std::u16string t = WindowText(hwnd);
      // With several non-empty statics, the last one in enumeration order is reported.
      if (!t.empty()) text = t;  // the message; icons are statics without text
    }
  }
  std::string buttons = "[";
  for (const auto& [hwnd, caption] : MessageBoxButtons(box)) {
    // A length of 1 means only the bracket is there, so the comma starts with the second caption;
    // a box without buttons gives [].
    if (buttons.size() > 1) buttons += ",";
    buttons += JsonString(caption);
  }
  buttons += "]";
  JsonObject o;
  o.Add("caption", WindowText(box)).Add("text", text).AddRaw("buttons", buttons);
  return o;
}
