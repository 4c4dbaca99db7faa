/*
 * Reads the monotonic clock and the process's resource usage as seconds.
 */
#include "platform/clock.h"

#include <sys/resource.h>
#include <time.h>

double clock_wall_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double clock_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  // User plus system time of all threads, so it can outrun the wall clock.
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
