/*
 * Converts the performance counter and the process times to seconds.
 */
#include "platform/clock.h"

#include <windows.h>

double clock_wall_seconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  // Dividing as doubles keeps the fraction of a second.
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double clock_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  // A failed query reads as zero time used.
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  // Both times count units of 100 ns.
  auto seconds = [](const FILETIME& time) {
    // Widened before the shift, which would otherwise exceed the 32-bit type.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
