/*
 * Sets the buffering of the standard streams and redirects output and error at descriptor level.
 * Both redirections first duplicate the descriptor, so the real target stays reachable once the
 * standard one points to the null device.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <unistd.h>

void standard_streams_prepare() {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

std::FILE* standard_output_divert() {
  std::fflush(stdout);
  const int copy = dup(STDOUT_FILENO);
  if (copy < 0) return stdout;
  std::FILE* report = fdopen(copy, "w");
  if (report == nullptr) {
    close(copy);
    return stdout;
  }
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    // Closing the stream closes the duplicated descriptor with it.
    std::fclose(report);
    return stdout;
  }
  return report;
}

int standard_error_mute() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  if (saved < 0) return -1;
  const int null_device = open("/dev/null", O_WRONLY);
  if (null_device < 0 || dup2(null_device, STDERR_FILENO) < 0) {
    if (null_device >= 0) close(null_device);
    close(saved);
    return -1;
  }
  // Descriptor 2 now refers to the null device by itself, so this extra one can go.
  close(null_device);
  return saved;
}

void standard_error_restore(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  // dup2 replaces the null device on descriptor 2 in one step; the saved copy is then surplus.
  dup2(saved, STDERR_FILENO);
  close(saved);
}
