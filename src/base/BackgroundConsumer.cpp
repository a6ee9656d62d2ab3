// The consuming thread (see BackgroundConsumer.h).
#include "base/BackgroundConsumer.h"

namespace zorn {

BackgroundConsumer::BackgroundConsumer(Consume consume, size_t bufferSize)
    : FConsume(std::move(consume)), FBufferSize(bufferSize), FThread([this] { Run(); }) {}

BackgroundConsumer::~BackgroundConsumer() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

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
  {
    std::unique_lock<std::mutex> lock(FLock);
    FQueue.emplace_back(std::move(full), length);
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FQueue.size() < 2 || FFailed; });
  }
  return Empty();
}

bool BackgroundConsumer::Finish() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return (FQueue.empty() && !FBusy) || FFailed; });
  return !FFailed;
}

bool BackgroundConsumer::Failed() {
  std::lock_guard<std::mutex> lock(FLock);
  return FFailed;
}

std::exception_ptr BackgroundConsumer::Exception() {
  std::lock_guard<std::mutex> lock(FLock);
  return FException;
}

void BackgroundConsumer::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopped with nothing left
    auto [buffer, length] = std::move(FQueue.front());
    FQueue.pop_front();
    const bool skip = FFailed;
    FBusy = true;
    lock.unlock();
    bool ok = false;
    std::exception_ptr thrown;
    if (!skip) {
      try {
        ok = FConsume(buffer.get(), length);
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    lock.lock();
    FBusy = false;
    if (!skip && !ok) {
      FFailed = true;
      FException = thrown;
    }
    FFree.push_back(std::move(buffer));
    FChanged.notify_all();
  }
}

}  // namespace zorn
