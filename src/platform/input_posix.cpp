#include "platform/input.h"

#include <poll.h>
#include <stdio.h>

bool stdin_has_input() {
  // Characters already taken from the descriptor but not yet consumed by the
  // stream (a pushback, or a buffer if one was ever installed).
#if defined(__GLIBC__)
  if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;
#endif
  pollfd pfd{0, POLLIN, 0};
  int ready = poll(&pfd, 1, 0);
  if (ready < 0) return true;  // let the read meet the error
  return ready > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
