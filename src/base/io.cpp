#include "base/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

void uci_send(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
  va_end(args);
  if (length < 0) length = 0;
  if (static_cast<std::size_t>(length) > sizeof buffer - 2) length = sizeof buffer - 2;
  // The line and its newline in one write: an unbuffered stream would
  // otherwise hand some runtimes' formatted output over a character at a time.
  buffer[length] = '\n';
  std::fwrite(buffer, 1, static_cast<std::size_t>(length) + 1, stdout);
}

void fatal_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  process_exit(1);
}

bool my_file_read_line(char* buffer, std::size_t size, std::FILE* stream) {
  if (std::fgets(buffer, static_cast<int>(size), stream) == nullptr) {
    if (std::feof(stream)) return false;
    fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
  }
  buffer[std::strcspn(buffer, "\n")] = '\0';
  // Pipes from Windows GUIs may carry a carriage return before the newline.
  std::size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\r') buffer[length - 1] = '\0';
  return true;
}
