// The flushing thread (see ZXFlusher.h).
#include "zip/ZXFlusher.h"

namespace zorn::zip {

// Runs queued work one piece at a time on a single thread, which Submit starts on first use; the
// destructor sets FStop, and Run still empties the queue before it returns.
TZXFlusher::~TZXFlusher() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TZXFlusher::Submit(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(std::move(work));
  }
  FChanged.notify_all();
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
}

void TZXFlusher::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

void TZXFlusher::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopped with nothing left
    std::function<void()> work = std::move(FQueue.front());
    FQueue.pop_front();
    // Set before the lock is released: the queue may now be empty, and Wait must not take that for
    // done.
    FBusy = true;
    lock.unlock();
    work();
    lock.lock();
    FBusy = false;
    FChanged.notify_all();
  }
}

}  // namespace zorn::zip
