/*
 * Maps whole files read-only into memory, and syncs or queries standard C streams through their
 * Windows handles. A mapped file's view and mapping handle travel in MappedFile from file_map
 * until file_unmap releases them. Failure and an empty file both leave that record empty, so only
 * the return value tells them apart.
 */
#include "platform/files.h"

#include <windows.h>
#include <io.h>

bool file_map(const char* path, MappedFile& file) {
  file = MappedFile{};
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    return false;
  }
  // Windows refuses to map a file of zero length, so an empty file succeeds here with null data
  // and size 0.
  if (size.QuadPart == 0) {
    CloseHandle(handle);
    return true;
  }
  HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(handle);  // the mapping keeps the file
  if (!mapping) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    CloseHandle(mapping);
    return false;
  }
  file.data = static_cast<const std::uint8_t*>(view);
  file.size = static_cast<std::size_t>(size.QuadPart);
  file.handle = reinterpret_cast<std::uintptr_t>(mapping);
  return true;
}

void file_unmap(MappedFile& file) {
  if (file.data) UnmapViewOfFile(file.data);
  if (file.handle) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
  file = MappedFile{};
}

// Unlocking pages that are not locked takes them out of the working set.
void file_forget_pages(const MappedFile& file) {
  if (file.data) VirtualUnlock(const_cast<std::uint8_t*>(file.data), file.size);
}

bool file_sync(std::FILE* stream) {
  // The stream's own buffer must reach the system first, as FlushFileBuffers forces out only what
  // the system already holds.
  if (std::fflush(stream) != 0) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) != 0;
}

bool file_is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }
