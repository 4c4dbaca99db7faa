#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What separates the folders of a list of paths, as in a search path.
#ifdef _WIN32
inline constexpr char PATH_LIST_SEPARATOR = ';';
#else
inline constexpr char PATH_LIST_SEPARATOR = ':';
#endif

// A whole file mapped into memory for reading; empty when not mapped.
struct MappedFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uintptr_t handle = 0;  // the system's, for unmapping
};

// False when the file cannot be opened or mapped (an empty file maps to an
// empty view, which is true).
bool file_map(const char* path, MappedFile& file);
void file_unmap(MappedFile& file);

// Lets the system take back the pages of the mapping read so far (they
// count as the process's memory); they are read again when next used.
void file_forget_pages(const MappedFile& file);

// Writes what the stream holds through to the disk; false on failure.
bool file_sync(std::FILE* stream);

// Whether the stream is a terminal (progress lines may then be rewritten).
bool file_is_terminal(std::FILE* stream);
