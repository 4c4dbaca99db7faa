#pragma once

#include <cstdint>

#if defined(_WIN32)

// A wake-up that is never lost: a post made before the wait is kept, so a
// worker that has announced it is parked but not yet gone to sleep still
// starts the next search. The two words are the system's slim lock and
// condition variable, both ready when zero, so a static signal needs no set-up.
struct WakeSignal {
  void* lock_word = nullptr;
  void* condition_word = nullptr;
  bool pending = false;
};

// The one lock of the engine (a slim lock, ready when zero).
class DisplayMutex {
 public:
  void lock();
  void unlock();

 private:
  void* lock_word_ = nullptr;
};

#else

#include <condition_variable>
#include <mutex>

// A wake-up that is never lost: a post made before the wait is kept, so a
// worker that has announced it is parked but not yet gone to sleep still
// starts the next search.
struct WakeSignal {
  std::mutex mutex;
  std::condition_variable cv;
  bool pending = false;
};

// The one lock of the engine.
using DisplayMutex = std::mutex;

#endif

void wake_signal_post(WakeSignal& signal);
void wake_signal_wait(WakeSignal& signal);  // blocks until a post, then consumes it

// A thread running entry(argument), with a stack deep enough for the
// deepest search. Joinable until thread_join or thread_detach.
struct WorkerThread {
  std::uintptr_t handle = 0;
  bool joinable = false;
};

void thread_start(WorkerThread& thread, void (*entry)(int), int argument);
void thread_join(WorkerThread& thread);
void thread_detach(WorkerThread& thread);

// The cores this process may run on: those of its affinity (as set by
// taskset or a container's limit), not all the machine's. At least 1.
int usable_core_count();
