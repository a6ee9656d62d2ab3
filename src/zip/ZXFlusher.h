// Flushes written files to the disk on a thread of its own, in the order asked, while the
// extraction decodes the next entries: the wait for the disk and the system's work of
// writing files out overlap with decoding instead of following it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zorn::zip {

class TZXFlusher {
 public:
  TZXFlusher() = default;
  TZXFlusher(const TZXFlusher&) = delete;
  TZXFlusher& operator=(const TZXFlusher&) = delete;
  // Finishes the work still queued, then ends the thread.
  ~TZXFlusher();

  // Queues a piece of work; it keeps its own result where its submitter reads it after Wait.
  void Submit(std::function<void()> work);
  // Waits until every piece queued so far is done.
  void Wait();

 private:
  void Run();

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FQueue;
  bool FBusy = false;
  bool FStop = false;
  std::thread FThread;  // started with the first piece of work
};

}  // namespace zorn::zip
