#pragma once

#include <cstddef>
#include <cstdint>

// Memory for a large table that is read at random: on systems that offer
// it, backed by large pages, so that a probe rarely misses the address
// translation cache as well as the data cache. nullptr when the system has
// no memory to give.
void* large_memory_allocate(std::size_t bytes);

// Returns memory from large_memory_allocate (nullptr is allowed).
void large_memory_release(void* memory);

// The machine's physical memory in bytes, 0 when the system does not say.
std::uint64_t physical_memory_bytes();

// Gives back to the system the memory the program freed but the allocator
// still holds (the holes many small blocks leave between longer-lived ones),
// so that a long run of large steps does not keep the most any step needed.
void memory_return_freed();
