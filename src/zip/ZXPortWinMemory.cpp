// Decoder buffers on Windows: a large one is reserved and committed on its own (the heap
// would do the same for a block this size), and a page is only taken where it is written.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <cstdlib>

#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

constexpr size_t kReservedFrom = size_t{4} << 20;  // smaller rooms come from the heap

}  // namespace

void* AllocateBuffer(size_t size) {
  if (size < kReservedFrom) return std::malloc(size ? size : 1);
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeBuffer(void* room, size_t size) {
  if (!room) return;
  if (size < kReservedFrom) {
    std::free(room);
    return;
  }
  ::VirtualFree(room, 0, MEM_RELEASE);
}

}  // namespace zorn::zip::port
