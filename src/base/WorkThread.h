// One thread that does pieces of work in the order they were queued, while the thread that
// queues them goes on: writing files out, flushing them to the disk, checking bytes. One
// thread queues and waits (the work thread is started by the first Submit).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace zorn {

class WorkThread {
 public:
  // Submit waits while maxWaiting pieces wait to be started.
  explicit WorkThread(size_t maxWaiting = std::numeric_limits<size_t>::max())
      : FMaxWaiting(maxWaiting) {}
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;
  // Does the work still queued, then ends the thread.
  ~WorkThread();

  // Queues a piece of work; it keeps its own result where its submitter reads it after Wait.
  void Submit(std::function<void()> work);
  // Waits until every piece queued so far is done.
  void Wait();

 private:
  void Run();

  const size_t FMaxWaiting;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FQueue;
  bool FBusy = false;
  bool FStop = false;
  std::thread FThread;  // started with the first piece of work
};

}  // namespace zorn
