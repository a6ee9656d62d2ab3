// The flushing thread (see ZXFlusher.h).
#include "zip/ZXFlusher.h"

namespace zorn::zip {

TZXFlusher::~TZXFlusher() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TZXFlusher::Submit(port::File* file) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(file);
  }
  FChanged.notify_all();
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
}

bool TZXFlusher::Wait(uint32_t& error) {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FQueue.empty() && !FBusy; });
  error = FError;
  FError = 0;
  return error == 0;
}

void TZXFlusher::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (true) {
    FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
    if (FQueue.empty()) return;  // stopped with nothing left
    port::File* file = FQueue.front();
    FQueue.pop_front();
    FBusy = true;
    lock.unlock();
    const bool ok = file->FlushData();
    const uint32_t error = ok ? 0 : port::LastError();  // the system keeps it per thread
    lock.lock();
    FBusy = false;
    if (!ok && FError == 0) FError = error;
    FChanged.notify_all();
  }
}

}  // namespace zorn::zip
