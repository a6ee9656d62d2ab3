// Flushes written files to the disk on a thread of its own, one after the other, while the
// extraction decodes the next entries: the wait for the disk and the system's work of
// writing a file out overlap with decoding instead of following it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "zip/ZXPort.h"

namespace zorn::zip {

class TZXFlusher {
 public:
  TZXFlusher() = default;
  TZXFlusher(const TZXFlusher&) = delete;
  TZXFlusher& operator=(const TZXFlusher&) = delete;
  // Waits for the files still queued, then ends the thread.
  ~TZXFlusher();

  // Queues an open file whose data is written; it must stay open until Wait returns.
  void Submit(port::File* file);
  // Waits until every queued file is flushed. False when a flush failed since the last
  // Wait; error then holds the system's reason of the first failure.
  bool Wait(uint32_t& error);

 private:
  void Run();

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<port::File*> FQueue;
  bool FBusy = false;
  bool FStop = false;
  uint32_t FError = 0;
  std::thread FThread;  // started with the first file
};

}  // namespace zorn::zip
