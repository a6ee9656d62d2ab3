// Finding this process's message boxes and pressing their buttons.
#include "support/BoxWatcher.h"

#include "ui/Application.h"

namespace zorn::test {
namespace {

std::u16string TextOf(HWND hwnd) {
  wchar_t text[2048] = {};
  const int n = ::GetWindowTextW(hwnd, text, 2048);
  return sys::U(std::wstring_view(text, static_cast<size_t>(n)));
}

struct FindState {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindBoxOfProcess(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<FindState*>(lp);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  // #32770 is the class of standard dialogs, so a visible dialog of this process that is no
  // message box matches as well.
  if (pid == s->pid && std::wstring_view(cls) == L"#32770" && ::IsWindowVisible(hwnd)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The message of a box: the static control that has text (the icon is one without).
BOOL CALLBACK FindBoxText(HWND child, LPARAM lp) {
  wchar_t cls[16] = {};
  ::GetClassNameW(child, cls, 16);
  if (std::wstring_view(cls) == L"Static") {
    std::u16string t = TextOf(child);
    if (!t.empty()) reinterpret_cast<ShownBox*>(lp)->text = t;
  }
  return TRUE;
}

HWND FindOwnMessageBox() {
  FindState state{::GetCurrentProcessId(), nullptr};
  ::EnumWindows(FindBoxOfProcess, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

}  // namespace

// thread_ is the last member declared, so the flag, the mutex and the list exist before Watch
// starts to use them.
BoxWatcher::BoxWatcher(int answer) : answer_(answer), thread_([this] { Watch(); }) {}

BoxWatcher::~BoxWatcher() {
  // Without the flag the join would wait forever. Watch reads it only between boxes, so a box in
  // hand is finished first.
  stop_ = true;
  thread_.join();
}

std::vector<ShownBox> BoxWatcher::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void BoxWatcher::Watch() {
  while (!stop_) {
    if (HWND box = FindOwnMessageBox()) {
      ::Sleep(50);  // the box lays out its texts while it opens
      ShownBox shown{TextOf(box), {}};
      ::EnumChildWindows(box, FindBoxText, reinterpret_cast<LPARAM>(&shown));
      {
        // Recorded before the button is pressed, so a box closed by this answer is already in
        // Boxes().
        std::lock_guard lock(mutex_);
        boxes_.push_back(shown);
      }
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_.load(), BN_CLICKED), 0);
      // Waits about 2 seconds at most (100 times 20 ms) for the box to go; otherwise the next
      // round could find it still open and record it twice.
      for (int i = 0; i < 100 && ::IsWindow(box); ++i) ::Sleep(20);
    }
    ::Sleep(20);
  }
}

void PumpFor(int ms) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  // The time is checked between rounds only, so a slow message handler makes this last longer than
  // `ms`.
  while (::GetTickCount64() < end) {
    ui::Application::Get().ProcessMessages();
    ::Sleep(5);
  }
}

}  // namespace zorn::test
