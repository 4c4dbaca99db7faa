/*
 * Sets the standard streams to untranslated bytes and can move reports to a duplicated descriptor.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <io.h>

void standard_streams_prepare() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

std::FILE* standard_output_divert() {
  std::fflush(stdout);
  const int copy = _dup(_fileno(stdout));
  if (copy < 0) return stdout;
  // Binary again, so that a newline in the report is not expanded.
  std::FILE* report = _fdopen(copy, "wb");
  if (report == nullptr) {
    _close(copy);
    return stdout;
  }
  if (std::freopen("NUL", "wb", stdout) == nullptr) {
    std::fclose(report);
    return stdout;
  }
  return report;
}
