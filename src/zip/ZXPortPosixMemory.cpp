// Decoder buffers on POSIX: a large one is mapped on its own, aligned to the huge-page size
// and marked for huge pages, so that the kernel faults it in 2 MiB at a time.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMappedFrom = size_t{4} << 20;  // smaller rooms come from the heap

size_t MappedSize(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocateBuffer(size_t size) {
  if (size < kMappedFrom) return std::malloc(size ? size : 1);
  const size_t mapped = MappedSize(size);
  if (mapped < size) return nullptr;  // no such room in this address space
  // One huge page more than needed, so that an aligned start lies within; the ends go back.
  void* raw = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t tail = start + mapped + kHugePage - (aligned + mapped);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);  // a hint: ignored where off
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeBuffer(void* room, size_t size) {
  if (!room) return;
  if (size < kMappedFrom) {
    std::free(room);
    return;
  }
  ::munmap(room, MappedSize(size));
}

}  // namespace zorn::zip::port
