// Hands full buffers to a consumer on a thread of its own, in order, so that producing the
// next buffer and consuming the last one (writing it to a file, checking it) run on two
// cores. At most two buffers wait; their memory is handed back for the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zorn {

class BackgroundConsumer {
 public:
  using Buffer = std::unique_ptr<uint8_t[]>;
  // consume takes a buffer's bytes; false, or an exception, is a failure: the buffers after
  // it are dropped.
  using Consume = std::function<bool(const uint8_t* data, size_t size)>;

  BackgroundConsumer(Consume consume, size_t bufferSize);
  BackgroundConsumer(const BackgroundConsumer&) = delete;
  BackgroundConsumer& operator=(const BackgroundConsumer&) = delete;
  // Consumes what is queued, then ends the thread.
  ~BackgroundConsumer();

  size_t BufferSize() const { return FBufferSize; }
  // A buffer to fill (of BufferSize bytes).
  Buffer Empty();
  // Queues a filled buffer; gives back an empty one (waits while two are queued).
  Buffer Submit(Buffer full, size_t length);
  // Waits until everything queued is consumed; false when consumption failed.
  bool Finish();
  bool Failed();
  // The exception the consumer threw, if it threw one (valid once Failed).
  std::exception_ptr Exception();

 private:
  void Run();

  Consume FConsume;
  size_t FBufferSize;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::pair<Buffer, size_t>> FQueue;
  std::vector<Buffer> FFree;
  bool FBusy = false;
  bool FStop = false;
  bool FFailed = false;
  std::exception_ptr FException;
  std::thread FThread;  // last: it starts once the members above exist
};

}  // namespace zorn
