// The work thread (see WorkThread.h).
#include "base/WorkThread.h"

namespace zorn {

// Work passes from Submit through the queue to Run, which executes it unlocked so that more can be
// queued meanwhile. One condition variable serves three waits: for room, for work and for
// completion, hence notify_all. The destructor raises FStop, and Run leaves only once the queue is
// empty.
WorkThread::~WorkThread() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void WorkThread::Submit(std::function<void()> work) {
  {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return FQueue.size() < FMaxWaiting; });
    FQueue.push_back(std::move(work));
  }
  FChanged.notify_all();
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
}

void WorkThread::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

void WorkThread::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopped with nothing left
    std::function<void()> work = std::move(FQueue.front());
    FQueue.pop_front();
    // Set under the lock that emptied the queue; otherwise Wait could return before this piece has
    // run.
    FBusy = true;
    FChanged.notify_all();  // a place in the queue is free
    lock.unlock();
    work();
    lock.lock();
    FBusy = false;
    FChanged.notify_all();
  }
}

}  // namespace zorn
