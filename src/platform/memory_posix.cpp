/*
 * Serves large tables from 2 MiB aligned heap memory, reports the physical memory and trims the
 * glibc heap.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

}  // namespace

void* large_memory_allocate(std::size_t bytes) {
  void* memory = nullptr;
  // A huge page can back only a range aligned to its own size; plain malloc would not promise
  // that. The block still belongs to free.
  if (posix_memalign(&memory, LARGE_PAGE, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  // A hint only: where the system gives no large pages the memory is as good.
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void large_memory_release(void* memory) { std::free(memory); }

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  // Both factors are widened first, so the product cannot overflow a 32-bit long.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

void memory_return_freed() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
