/*
 * Maps regular files read-only through POSIX calls, with a non-null data pointer marking a live
 * mapping for the later calls.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool file_map(const char* path, MappedFile& file) {
  file = MappedFile{};
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  // mmap fails on a length of zero, so this case must return before it.
  if (size == 0) {
    close(descriptor);
    return true;
  }
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  close(descriptor);  // the mapping keeps the file
  if (view == MAP_FAILED) return false;
  file.data = static_cast<const std::uint8_t*>(view);
  file.size = size;
  return true;
}

void file_unmap(MappedFile& file) {
  if (file.data) munmap(const_cast<std::uint8_t*>(file.data), file.size);
  // Clearing the fields makes a second unmap do nothing.
  file = MappedFile{};
}

void file_forget_pages(const MappedFile& file) {
  // The pages are never written, so dropping them loses nothing.
  if (file.data) madvise(const_cast<std::uint8_t*>(file.data), file.size, MADV_DONTNEED);
}

bool file_sync(std::FILE* stream) {
  // fsync covers only what the kernel holds, so stdio's buffer goes first.
  if (std::fflush(stream) != 0) return false;
  return fsync(fileno(stream)) == 0;
}

bool file_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
