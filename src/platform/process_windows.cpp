#include "platform/process.h"

#include <windows.h>

void process_exit(int code) {
  // Not ExitProcess: it would run the libraries' detach code after killing
  // the other threads, and one of them may have held a runtime lock.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  // TerminateProcess does not return for the calling process itself.
  for (;;) Sleep(INFINITE);
}
