// A timer component: while enabled it raises OnTimer every interval. A handler that
// disables the timer first makes it fire once.
#pragma once

#include <functional>
#include <string>

#include "sys/win.h"

namespace zorn::ui {

class Timer {
 public:
  explicit Timer(std::u16string name);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::u16string& Name() const { return name_; }
  UINT Interval() const { return interval_; }
  void SetInterval(UINT milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  std::function<void()> OnTimer;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  void Restart();

  std::u16string name_;
  UINT interval_ = 1000;
  bool enabled_ = false;
  sys::unique_hwnd window_;  // a message-only window that receives WM_TIMER
};

}  // namespace zorn::ui
