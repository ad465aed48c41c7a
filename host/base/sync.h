// A mutex and a condition variable on Windows' own slim reader/writer lock and condition
// variable, with the standard library's interface, so that std::lock_guard and std::unique_lock
// take them.
//
// The toolchain's std::mutex and std::condition_variable come from its POSIX thread library,
// which sleeps on kernel semaphores and events: under Wine every sleep and every wake-up is a
// round trip to the Wine server, one thread after another (waking 15 threads and waiting for
// them took 1.4 ms). These sleep on an address in the process (a futex under Wine): 0.16 ms.
#pragma once

#include <windows.h>

#include <chrono>
#include <mutex>

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { AcquireSRWLockExclusive(&lock_); }
  bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  friend class ConditionVariable;
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one() { WakeConditionVariable(&condition_); }
  void notify_all() { WakeAllConditionVariable(&condition_); }

  // May return without a notification, as the standard one may.
  void wait(std::unique_lock<Mutex>& lock) { Block(lock, INFINITE); }

  template <typename Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }

  // Whether ready() holds, waiting at most `timeout` for it.
  template <typename Rep, typename Period, typename Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, std::chrono::duration<Rep, Period> timeout,
                Predicate ready) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!ready()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ready();
      Block(lock, static_cast<DWORD>(left < INFINITE - 1 ? left : INFINITE - 1));
    }
    return true;
  }

 private:
  void Block(std::unique_lock<Mutex>& lock, DWORD milliseconds) {
    SleepConditionVariableSRW(&condition_, &lock.mutex()->lock_, milliseconds, 0);
  }

  CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};
