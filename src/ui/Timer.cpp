// Timer on a message-only window.
#include "ui/Timer.h"

#include "ui/Application.h"

namespace zorn::ui {

// Raises OnTimer from the WM_TIMER messages of a hidden window that finds its Timer through the
// pointer stored in its user data. Both setters go through Restart, so a change begins a new full
// interval. Ticks come only while the thread dispatches messages.
constexpr wchar_t kTimerClass[] = L"ZTimer";
constexpr UINT_PTR kTimerId = 1;

Timer::Timer(std::u16string name) : name_(std::move(name)) {
  HINSTANCE instance = Application::Get().Instance();
  RegisterWindowClass(kTimerClass, WindowProc);
  window_.reset(::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr));
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Timer::SetInterval(UINT milliseconds) {
  interval_ = milliseconds;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void Timer::Restart() {
  ::KillTimer(window_.get(), kTimerId);
  // A disabled timer or an interval of 0 stays stopped after the kill above.
  if (enabled_ && interval_ > 0) ::SetTimer(window_.get(), kTimerId, interval_, nullptr);
}

LRESULT CALLBACK Timer::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == WM_TIMER) {
    auto* self = reinterpret_cast<Timer*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // KillTimer does not remove a WM_TIMER already in the queue, so a late tick is dropped by
    // testing enabled_ again.
    if (self && self->enabled_ && self->OnTimer) RunEvent(self->OnTimer);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace zorn::ui
