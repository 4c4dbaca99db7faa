#include "platform/memory.h"

#include <windows.h>

#include <malloc.h>

#include <cstdlib>

// Large pages on Windows need a privilege that a GUI's engine rarely holds,
// so the table takes ordinary memory.
void* large_memory_allocate(std::size_t bytes) { return std::malloc(bytes); }

void large_memory_release(void* memory) { std::free(memory); }

std::uint64_t physical_memory_bytes() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

void memory_return_freed() { _heapmin(); }
