/*
 * Builds wake-up signals, worker threads and the core count on pthreads and the C++ library. A
 * signal is a flag guarded by a mutex, with the condition variable only announcing its change. A
 * thread's start data passes through a heap record that the new thread frees.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/process.h"

void wake_signal_post(WakeSignal& signal) {
  {
    // Setting the flag under the mutex keeps the post from falling between the waiter's test and
    // its sleep, where the notification would be lost.
    std::lock_guard<std::mutex> lock(signal.mutex);
    signal.pending = true;
  }
  signal.cv.notify_one();
}

void wake_signal_wait(WakeSignal& signal) {
  std::unique_lock<std::mutex> lock(signal.mutex);
  // The predicate is tested before sleeping and after each wake, so an earlier post returns at
  // once and a spurious wake sleeps again.
  signal.cv.wait(lock, [&] { return signal.pending; });
  signal.pending = false;
}

namespace {

constexpr size_t WORKER_STACK_BYTES = 64u << 20;

struct StartRecord {
  void (*entry)(int);
  int argument;
};

void* run_worker(void* raw) {
  // Copied and freed before entry runs, so nothing leaks even if entry never returns.
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  record.entry(record.argument);
  return nullptr;
}

}  // namespace

void thread_start(WorkerThread& thread, void (*entry)(int), int argument) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, WORKER_STACK_BYTES);
  pthread_t id;
  int error = pthread_create(&id, &attr, run_worker, new StartRecord{entry, argument});
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "thread_start(): pthread_create(): %s\n", std::strerror(error));
    process_exit(1);
  }
  thread.handle = static_cast<std::uintptr_t>(id);
  thread.joinable = true;
}

void thread_join(WorkerThread& thread) {
  if (!thread.joinable) return;
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  thread.joinable = false;
}

void thread_detach(WorkerThread& thread) {
  if (!thread.joinable) return;
  pthread_detach(static_cast<pthread_t>(thread.handle));
  // With the flag cleared, a later join or detach does nothing instead of using a dead id.
  thread.joinable = false;
}

int usable_core_count() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  // Systems without an affinity call: every core may be used.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}
