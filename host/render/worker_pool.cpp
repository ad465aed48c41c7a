/*
 * Hands one job at a time to a fixed set of threads. Start stores the job with a raised generation
 * and the count of threads still to finish; each Loop copies it, runs it outside the lock and
 * counts itself off. The last one to finish wakes Wait.
 */
#include "worker_pool.h"

namespace {

// Holds a slim lock exclusively for a scope.
class Exclusive {
 public:
  explicit Exclusive(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
  ~Exclusive() { ReleaseSRWLockExclusive(lock_); }
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;

 private:
  SRWLOCK* lock_;
};

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  Wait();
  {
    Exclusive hold(&lock_);
    stopping_ = true;
  }
  WakeAllConditionVariable(&started_);
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Start(std::function<void()> job) {
  // Without this wait, a slow thread could find its job replaced before it had copied it.
  Wait();
  {
    Exclusive hold(&lock_);
    job_ = std::move(job);
    running_ = Size();
    ++generation_;
  }
  WakeAllConditionVariable(&started_);
}

void WorkerPool::Wait() {
  Exclusive hold(&lock_);
  while (running_ != 0) SleepConditionVariableSRW(&finished_, &lock_, INFINITE, 0);
}

void WorkerPool::Loop() {
  unsigned seen = 0;
  for (;;) {
    std::function<void()> job;
    {
      Exclusive hold(&lock_);
      // The generation, not the wake, shows new work, so a Start made before the thread sleeps is
      // not missed.
      while (!stopping_ && generation_ == seen)
        SleepConditionVariableSRW(&started_, &lock_, INFINITE, 0);
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    job();
    bool last;
    {
      Exclusive hold(&lock_);
      last = --running_ == 0;
    }
    if (last) WakeAllConditionVariable(&finished_);
  }
}
