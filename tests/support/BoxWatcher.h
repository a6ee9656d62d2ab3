// Answers the message boxes that the code under test shows in this process, from a
// second thread, and records what they said.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/win.h"

namespace zorn::test {

struct ShownBox {
  std::u16string caption;
  std::u16string text;
};

class BoxWatcher {
 public:
  // `answer` is the button pressed in every box: IDOK, IDYES, IDNO, ...
  explicit BoxWatcher(int answer = IDOK);
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  void SetAnswer(int answer) { answer_ = answer; }
  std::vector<ShownBox> Boxes() const;

 private:
  void Watch();

  std::atomic<int> answer_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ShownBox> boxes_;
  std::thread thread_;
};

// Processes the window's messages for about `ms` milliseconds.
void PumpFor(int ms);

}  // namespace zorn::test
