// Hands full buffers to a consumer on a thread of its own, in order, so that producing the
// next buffer and consuming the last one (writing it to a file, checking it) run on two
// cores. At most two buffers wait; their memory is handed back for the next ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/WorkThread.h"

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
  // Consumes what is queued (its work thread does), then ends the thread.
  ~BackgroundConsumer() = default;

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
  void Consumed(uint8_t* data, size_t length);

  Consume FConsume;
  size_t FBufferSize;
  std::mutex FLock;
  std::vector<Buffer> FFree;
  bool FFailed = false;
  std::exception_ptr FException;
  WorkThread FThread{1};  // last: its work uses the members above
};

}  // namespace zorn
