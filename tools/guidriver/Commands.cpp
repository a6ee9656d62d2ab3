// Commands: find, list, read, type, click, press keys, answer message boxes, close.
#include "Commands.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <map>

#include "ShellLinkReader.h"
#include "Windows.h"
#include "base/Error.h"
#include "base/utf.h"

namespace {

void Print(const std::string& line) { PrintLine(line); }

int Fail(const std::string& message) { return PrintError(message); }

DWORD Timeout(const std::vector<std::u16string>& args, size_t index, DWORD fallback) {
  if (args.size() <= index) return fallback;
  return static_cast<DWORD>(std::stoul(zorn::Utf16ToUtf8(args[index])));
}

// Polls `ready` until it is true or the time is up.
bool WaitFor(DWORD timeoutMs, const std::function<bool()>& ready) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (ready()) return true;
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(30);
  }
}

// The caption without its accelerator marks, for comparing button texts.
std::u16string WithoutAccelerator(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &in, sizeof(INPUT));
}

// "ENTER", "UP", "SHIFT+TAB", "ALT+A", "a": a key with its modifiers.
bool PressKeyName(const std::u16string& spec) {
  static const std::map<std::u16string, WORD> named = {
      {u"ENTER", VK_RETURN}, {u"RETURN", VK_RETURN}, {u"UP", VK_UP},      {u"DOWN", VK_DOWN},
      {u"LEFT", VK_LEFT},    {u"RIGHT", VK_RIGHT},   {u"TAB", VK_TAB},    {u"SPACE", VK_SPACE},
      {u"ESC", VK_ESCAPE},   {u"HOME", VK_HOME},     {u"END", VK_END},    {u"BACK", VK_BACK},
      {u"F4", VK_F4}};
  std::vector<WORD> modifiers;
  std::u16string key = spec;
  for (;;) {
    const size_t plus = key.find(u'+');
    if (plus == std::u16string::npos || plus + 1 >= key.size()) break;
    const std::u16string mod = key.substr(0, plus);
    if (mod == u"SHIFT") modifiers.push_back(VK_SHIFT);
    else if (mod == u"ALT") modifiers.push_back(VK_MENU);
    else if (mod == u"CTRL") modifiers.push_back(VK_CONTROL);
    else return false;
    key = key.substr(plus + 1);
  }
  WORD vk = 0;
  if (auto it = named.find(key); it != named.end()) {
    vk = it->second;
  } else if (key.size() == 1) {
    vk = static_cast<WORD>(std::towupper(key[0]));
  } else {
    return false;
  }
  for (WORD m : modifiers) SendKey(m, false);
  SendKey(vk, false);
  SendKey(vk, true);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) SendKey(*it, true);
  return true;
}

void TypeText(const std::u16string& text) {
  for (char16_t c : text) {
    INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
      in[i].type = INPUT_KEYBOARD;
      in[i].ki.wScan = c;
      in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    ::SendInput(2, in, sizeof(INPUT));
  }
}

// The innermost visible control of the main window at a point of the screen, disabled
// ones included: the control a click there is meant for.
HWND ControlAt(HWND main, POINT screen) {
  HWND at = main;
  for (;;) {
    POINT p = screen;
    ::ScreenToClient(at, &p);
    HWND child = ::ChildWindowFromPointEx(at, p, CWP_SKIPINVISIBLE);
    if (!child || child == at) return at;
    at = child;
  }
}

// A real click of the left button at the middle of the window; returns the control that
// was under the pointer when the button went down.
HWND ClickAt(HWND hwnd, HWND main) {
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  const int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3]{};
  for (auto& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dx = (x * 65535) / (sw - 1);
  in[0].mi.dy = (y * 65535) / (sh - 1);
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  const HWND target = ControlAt(main, POINT{x, y});
  ::SendInput(3, in, sizeof(INPUT));
  return target;
}

void BringToForeground(HWND main) {
  if (::GetForegroundWindow() != main) ::SetForegroundWindow(main);
}

// Waits until the installer's thread has handled the input sent so far.
void Settle(HWND main) {
  DWORD_PTR ignored = 0;
  ::Sleep(50);
  ::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

struct Context {
  const std::vector<std::u16string>& args;
  DWORD pid = 0;  // the installer's process; 0: whichever installer is open
  HWND main = nullptr;

  HWND Control(size_t index) const {
    if (args.size() <= index) return nullptr;
    return FindControl(main, args[index]);
  }
};

int ListControls(Context& c) {
  Print(DescribeControl(c.main, c.main).Text());
  for (HWND hwnd : Descendants(c.main)) {
    if (!ControlName(hwnd).empty()) Print(DescribeControl(hwnd, c.main).Text());
  }
  return 0;
}

int GetControl(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd) return Fail("no such control");
  Print(DescribeControl(hwnd, c.main).Text());
  return 0;
}

int Focused(Context& c) {
  HWND focus = FocusedWindow(c.main);
  Print(JsonObject().Add("name", focus ? ControlName(focus) : u"").Text());
  return 0;
}

int SetText(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd || c.args.size() < 3) return Fail("usage: settext NAME TEXT");
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(zorn::sys::WP(c.args[2])),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
  return 0;
}

int Select(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd || c.args.size() < 3) return Fail("usage: select NAME INDEX");
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(hwnd, CB_SETCURSEL, std::stoi(zorn::Utf16ToUtf8(c.args[2])), 0,
                        SMTO_ABORTIFHUNG, 5000, &ignored);
  return 0;
}

int Focus(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd) return Fail("no such control");
  BringToForeground(c.main);
  const DWORD mine = ::GetCurrentThreadId();
  const DWORD theirs = ::GetWindowThreadProcessId(c.main, nullptr);
  ::AttachThreadInput(mine, theirs, TRUE);
  ::SetFocus(hwnd);
  ::AttachThreadInput(mine, theirs, FALSE);
  Settle(c.main);
  return FocusedWindow(c.main) == hwnd ? 0 : Fail("the control did not take the focus");
}

int Click(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd) return Fail("no such control");
  BringToForeground(c.main);
  const HWND target = ClickAt(hwnd, c.main);
  Settle(c.main);
  Print(JsonObject().Add("clicked", ControlName(target)).Text());
  return 0;
}

int Keys(Context& c) {
  BringToForeground(c.main);
  for (size_t i = 1; i < c.args.size(); ++i) {
    if (!PressKeyName(c.args[i])) return Fail("unknown key");
    Settle(c.main);
  }
  return 0;
}

int Type(Context& c) {
  if (c.args.size() < 2) return Fail("usage: type TEXT");
  BringToForeground(c.main);
  TypeText(c.args[1]);
  Settle(c.main);
  return 0;
}

int WaitBox(Context& c) {
  HWND box = nullptr;
  if (!WaitFor(Timeout(c.args, 1, 5000), [&] { return (box = FindMessageBox(c.main, c.pid)) != nullptr; }))
    return Fail("no message box");
  ::Sleep(100);  // let the box finish laying out its texts
  Print(DescribeMessageBox(box).Text());
  return 0;
}

int NoBox(Context& c) {
  HWND box = nullptr;
  if (WaitFor(Timeout(c.args, 1, 500), [&] { return (box = FindMessageBox(c.main, c.pid)) != nullptr; })) {
    Print(DescribeMessageBox(box).Text());
    return Fail("a message box is shown");
  }
  return 0;
}

int Press(Context& c) {
  if (c.args.size() < 2) return Fail("usage: press BUTTON [TIMEOUT]");
  HWND box = nullptr;
  if (!WaitFor(Timeout(c.args, 2, 5000), [&] { return (box = FindMessageBox(c.main, c.pid)) != nullptr; }))
    return Fail("no message box");
  ::Sleep(100);
  Print(DescribeMessageBox(box).Text());
  // A button by its role (OK, CANCEL, YES, NO: the same in every language) or by its text.
  static const std::map<std::u16string, int> roles = {
      {u"OK", IDOK}, {u"CANCEL", IDCANCEL}, {u"YES", IDYES}, {u"NO", IDNO}};
  const auto role = roles.find(c.args[1]);
  for (const auto& [button, caption] : MessageBoxButtons(box)) {
    const bool matches = role != roles.end()
                             ? ::GetDlgCtrlID(button) == role->second
                             : WithoutAccelerator(caption) == WithoutAccelerator(c.args[1]);
    if (matches) {
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
      WaitFor(5000, [&] { return !::IsWindow(box); });
      return 0;
    }
  }
  return Fail("the message box has no such button");
}

int WaitText(Context& c) {
  HWND hwnd = c.Control(1);
  if (!hwnd || c.args.size() < 3) return Fail("usage: wait-text NAME TEXT [TIMEOUT]");
  if (!WaitFor(Timeout(c.args, 3, 5000), [&] { return WindowText(hwnd) == c.args[2]; })) {
    Print(DescribeControl(hwnd, c.main).Text());
    return Fail("the text did not appear");
  }
  return 0;
}

// close: the window's close message; close taskbar: the close command of the window's menu,
// as the taskbar's "Close window" sends it.
int Close(Context& c) {
  if (c.args.size() > 1 && c.args[1] == u"taskbar") {
    ::PostMessageW(c.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    ::PostMessageW(c.main, WM_CLOSE, 0, 0);
  }
  return 0;
}

// Ends the installer's process (the one named by --pid) at once, as a test's clean-up does
// with a program that did not close when asked.
int Kill(Context& c) {
  if (!c.pid) return Fail("usage: --pid N kill");
  const zorn::sys::unique_handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, c.pid));
  if (!process) return Fail("no such process");
  if (!::TerminateProcess(process.get(), 1)) return Fail("the process cannot be ended");
  ::WaitForSingleObject(process.get(), 10000);
  return 0;
}

int WaitExit(Context& c) {
  HWND main = c.main;
  return WaitFor(Timeout(c.args, 1, 5000), [&] { return !::IsWindow(main); })
             ? 0
             : Fail("the window is still open");
}

// A shortcut file read back through the shell's link object; needs no window.
int Shortcut(const std::vector<std::u16string>& args) {
  if (args.size() < 2) return Fail("usage: shortcut PATH.lnk");
  zorn::sys::com_apartment com;
  try {
    const ShellLinkContents link = ReadShellLink(args[1]);
    Print(JsonObject()
              .Add("path", args[1])
              .Add("target", link.target)
              .Add("arguments", link.arguments)
              .Add("workingDir", link.workingDir)
              .Add("description", link.description)
              .Add("iconLocation", link.iconLocation)
              .Add("iconIndex", static_cast<long long>(link.iconIndex))
              .Add("showCommand", static_cast<long long>(link.showCommand))
              .Add("showCommandInFile", static_cast<long long>(link.showCommandInFile))
              .Add("hotKey", static_cast<long long>(link.hotKey))
              .Text());
    return 0;
  } catch (const zorn::Error& e) {
    return Fail(e.what());
  }
}

// Asks the window for an empty message again and again for a while (or until it closes) and
// prints how long its slowest answer took and when it was asked: a window whose thread is
// kept from its messages (a blocking call, a wait on another thread) answers late.
int WatchAnswers(Context& c) {
  const ULONGLONG until = ::GetTickCount64() + Timeout(c.args, 1, 10000);
  long long probes = 0;
  ULONGLONG slowest = 0;
  SYSTEMTIME slowestAt{};  // when the slowest question was asked, local time
  while (::IsWindow(c.main) && ::GetTickCount64() < until) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const ULONGLONG sent = ::GetTickCount64();
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(c.main, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored)) {
      // A window destroyed meanwhile answers nothing (Wine's X11 side takes up to two
      // seconds to let a window go without a window manager): not counted.
      if (!::IsWindow(c.main)) break;
      return Fail("the window did not answer within 120 s");
    }
    if (::GetTickCount64() - sent > slowest) {
      slowest = ::GetTickCount64() - sent;
      slowestAt = now;
    }
    ++probes;
    ::Sleep(20);
  }
  char at[32];
  std::snprintf(at, sizeof at, "%02u:%02u:%02u.%03u", slowestAt.wHour, slowestAt.wMinute,
                slowestAt.wSecond, slowestAt.wMilliseconds);
  Print(JsonObject()
            .Add("probes", probes)
            .Add("slowest_ms", static_cast<long long>(slowest))
            .Add("slowest_at", at)
            .Add("open", ::IsWindow(c.main) != FALSE)
            .Text());
  return 0;
}

}  // namespace

int RunCommand(const std::vector<std::u16string>& args, DWORD pid) {
  if (args.empty()) return Fail("usage: guidriver COMMAND [ARGS]");
  const std::u16string& command = args[0];
  if (command == u"shortcut") return Shortcut(args);
  if (command == u"wait-window") {
    HWND main = FindInstaller(Timeout(args, 1, 10000), pid);
    if (!main) return Fail("the installer's window did not appear");
    Print(DescribeControl(main, main).Text());
    return 0;
  }
  Context context{args, pid};
  if (command == u"kill") return Kill(context);
  context.main = FindInstaller(command == u"wait-exit" ? 0 : 2000, pid);
  // A box shown before the window opens (at start-up) is read and answered without it.
  const bool boxCommand = command == u"wait-box" || command == u"press";
  if (!context.main && !boxCommand)
    return command == u"wait-exit" ? 0 : Fail("the installer's window is not open");
  static const std::map<std::u16string, int (*)(Context&)> commands = {
      {u"list", ListControls}, {u"get", GetControl},     {u"focused", Focused},
      {u"settext", SetText},   {u"select", Select},      {u"focus", Focus},
      {u"click", Click},       {u"key", Keys},           {u"type", Type},
      {u"wait-box", WaitBox},  {u"no-box", NoBox},       {u"press", Press},
      {u"wait-text", WaitText}, {u"close", Close},       {u"wait-exit", WaitExit},
      {u"watch-answers", WatchAnswers}};
  auto it = commands.find(command);
  if (it == commands.end()) return Fail("unknown command");
  return it->second(context);
}
