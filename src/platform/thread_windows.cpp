/*
 * Builds the lock, wake-up signals, worker threads and core count on the Windows API. The plain
 * pointer words in the header's types are reinterpreted as system locks and condition variables at
 * each use. A signal's pending flag is read and written only under its lock, and each started
 * thread owns the heap record that carries its entry and argument.
 */
#include "platform/thread.h"

#include <windows.h>

#include <cstdio>

#include "platform/process.h"

namespace {

// The header keeps the system's lock words as plain pointers; they are
// exactly that, a single pointer-sized word each.
static_assert(sizeof(SRWLOCK) == sizeof(void*));
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*));

// The word is taken by reference because the lock lives in that very storage; a copy would be a
// different lock.
SRWLOCK* as_lock(void*& word) { return reinterpret_cast<SRWLOCK*>(&word); }
CONDITION_VARIABLE* as_condition(void*& word) {
  return reinterpret_cast<CONDITION_VARIABLE*>(&word);
}

constexpr SIZE_T WORKER_STACK_BYTES = SIZE_T{64} << 20;

// It lives on the heap because thread_start may return before the new thread has read it.
struct StartRecord {
  void (*entry)(int);
  int argument;
};

DWORD WINAPI run_worker(LPVOID raw) {
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  record.entry(record.argument);
  return 0;
}

}  // namespace

void DisplayMutex::lock() { AcquireSRWLockExclusive(as_lock(lock_word_)); }
void DisplayMutex::unlock() { ReleaseSRWLockExclusive(as_lock(lock_word_)); }

void wake_signal_post(WakeSignal& signal) {
  AcquireSRWLockExclusive(as_lock(signal.lock_word));
  // Several posts before one wait merge into a single wake-up, since the flag does not count.
  signal.pending = true;
  ReleaseSRWLockExclusive(as_lock(signal.lock_word));
  WakeConditionVariable(as_condition(signal.condition_word));
}

void wake_signal_wait(WakeSignal& signal) {
  AcquireSRWLockExclusive(as_lock(signal.lock_word));
  // The sleep releases the lock and takes it again before returning. Wakes can be spurious, hence
  // the loop.
  while (!signal.pending)
    SleepConditionVariableSRW(as_condition(signal.condition_word), as_lock(signal.lock_word),
                              INFINITE, 0);
  signal.pending = false;
  ReleaseSRWLockExclusive(as_lock(signal.lock_word));
}

void thread_start(WorkerThread& thread, void (*entry)(int), int argument) {
  // The size is a reservation: the pages are committed only as the search
  // goes deeper.
  HANDLE handle = CreateThread(nullptr, WORKER_STACK_BYTES, run_worker,
                               new StartRecord{entry, argument},
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) {
    std::fprintf(stderr, "thread_start(): CreateThread(): error %lu\n", GetLastError());
    process_exit(1);
  }
  thread.handle = reinterpret_cast<std::uintptr_t>(handle);
  thread.joinable = true;
}

void thread_join(WorkerThread& thread) {
  if (!thread.joinable) return;
  HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(handle, INFINITE);
  // The handle stays open through the wait and is closed once, here or in thread_detach; clearing
  // joinable guards against a second close.
  CloseHandle(handle);
  thread.joinable = false;
}

void thread_detach(WorkerThread& thread) {
  if (!thread.joinable) return;
  // Closing the handle does not stop the thread, it only gives up the means to wait for it.
  CloseHandle(reinterpret_cast<HANDLE>(thread.handle));
  thread.joinable = false;
}

int usable_core_count() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    int cores = 0;
    // Each round clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3 cores.
    for (; process_mask != 0; process_mask &= process_mask - 1) ++cores;
    return cores;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
