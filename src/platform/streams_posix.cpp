/*
 * Sets up the standard streams through descriptors and stdio calls.
 */
#include "platform/streams.h"

#include <unistd.h>

void standard_streams_prepare() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

std::FILE* standard_output_divert() {
  std::fflush(stdout);
  // The copy must exist before freopen closes the original output descriptor.
  const int copy = dup(STDOUT_FILENO);
  if (copy < 0) return stdout;
  std::FILE* report = fdopen(copy, "w");
  if (report == nullptr) {
    close(copy);
    return stdout;
  }
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::fclose(report);
    return stdout;
  }
  return report;
}
