/*
 * Switches the standard streams to raw bytes without buffering, and redirects output and error
 * through the C runtime's descriptors. A duplicate made beforehand keeps the real target open
 * while the standard descriptor points to NUL.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <io.h>

void standard_streams_prepare() {
  // In text mode the runtime would write each newline as carriage return and newline, and strip
  // the return on reading.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

std::FILE* standard_output_divert() {
  std::fflush(stdout);
  const int copy = _dup(_fileno(stdout));
  if (copy < 0) return stdout;
  std::FILE* report = _fdopen(copy, "wb");
  if (report == nullptr) {
    _close(copy);
    return stdout;
  }
  // Only stdout moves to NUL; report has its own descriptor and still reaches the old target.
  if (std::freopen("NUL", "wb", stdout) == nullptr) {
    std::fclose(report);
    return stdout;
  }
  return report;
}

int standard_error_mute() {
  std::fflush(stderr);
  const int saved = _dup(_fileno(stderr));
  if (saved < 0) return -1;
  const int null_device = _open("NUL", _O_WRONLY);
  if (null_device < 0 || _dup2(null_device, _fileno(stderr)) < 0) {
    if (null_device >= 0) _close(null_device);
    _close(saved);
    return -1;
  }
  _close(null_device);
  return saved;
}

void standard_error_restore(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  _dup2(saved, _fileno(stderr));
  _close(saved);
}
