// The shell's change notifications for the files the extractor writes, replaces and
// deletes. The shell turns each path into an item list before it notifies, which costs
// more than writing a small file (under Wine it reads every parent folder's desktop.ini),
// so the notifications go out in their order from a thread of their own while the
// extraction goes on. Those still queued when the program ends are sent before it exits.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <shlobj.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

class ShellNotifier {
 public:
  ShellNotifier() : worker_([this] { Run(); }) {}
  ShellNotifier(const ShellNotifier&) = delete;
  ShellNotifier& operator=(const ShellNotifier&) = delete;
  ~ShellNotifier() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_one();
    worker_.join();
  }

  void Post(LONG event, std::wstring path) {
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back(event, std::move(path));
    }
    changed_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing, and everything sent
      auto [event, path] = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      ::SHChangeNotify(event, SHCNF_PATHW, path.c_str(), nullptr);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<LONG, std::wstring>> queue_;
  bool closing_ = false;
  std::thread worker_;  // last: it starts once the members above exist
};

}  // namespace

void ShellNotify(ShellEvent event, std::u16string_view path) {
  static constexpr LONG kEvents[] = {SHCNE_DELETE, SHCNE_UPDATEITEM, SHCNE_ATTRIBUTES};
  static ShellNotifier notifier;
  notifier.Post(kEvents[static_cast<int>(event)], sys::W(path));
}

}  // namespace zorn::zip::port
