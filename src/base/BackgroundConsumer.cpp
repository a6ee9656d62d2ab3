// The consuming thread (see BackgroundConsumer.h).
#include "base/BackgroundConsumer.h"

namespace zorn {

BackgroundConsumer::BackgroundConsumer(Consume consume, size_t bufferSize)
    : FConsume(std::move(consume)), FBufferSize(bufferSize) {}

BackgroundConsumer::Buffer BackgroundConsumer::Empty() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FFree.empty()) {
      Buffer b = std::move(FFree.back());
      FFree.pop_back();
      return b;
    }
  }
  return Buffer(new uint8_t[FBufferSize]);
}

BackgroundConsumer::Buffer BackgroundConsumer::Submit(Buffer full, size_t length) {
  // The work owns the buffer until it hands it back to the free ones: a work thread always
  // does what was queued before it ends.
  uint8_t* data = full.release();
  FThread.Submit([this, data, length] { Consumed(data, length); });
  return Empty();
}

void BackgroundConsumer::Consumed(uint8_t* data, size_t length) {
  Buffer buffer(data);
  bool ok = false;
  std::exception_ptr thrown;
  if (!Failed()) {  // after a failure the buffers are dropped
    try {
      ok = FConsume(buffer.get(), length);
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  std::lock_guard<std::mutex> lock(FLock);
  if (!ok && !FFailed) {
    FFailed = true;
    FException = thrown;
  }
  FFree.push_back(std::move(buffer));
}

bool BackgroundConsumer::Finish() {
  FThread.Wait();
  return !Failed();
}

bool BackgroundConsumer::Failed() {
  std::lock_guard<std::mutex> lock(FLock);
  return FFailed;
}

std::exception_ptr BackgroundConsumer::Exception() {
  std::lock_guard<std::mutex> lock(FLock);
  return FException;
}

}  // namespace zorn
