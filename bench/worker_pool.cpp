#include "worker_pool.h"

#include <system_error>

WorkerPool::WorkerPool(int threads) {
  threads_.reserve(threads);  // so that only making a thread can fail below
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
  } catch (const std::system_error&) {
    // Windows would not make another thread (address space or quota): the pool works on the
    // ones it has, and only a pool of none is an error.
    if (threads_.empty()) throw;
  }
}

WorkerPool::~WorkerPool() {
  Wait();
  {
    std::lock_guard<Mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Start(std::function<void()> job) {
  Wait();
  {
    std::lock_guard<Mutex> lock(mutex_);
    job_ = std::move(job);
    running_ = Size();
    ++generation_;
  }
  started_.notify_all();
}

bool WorkerPool::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<Mutex> lock(mutex_);
  return finished_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

void WorkerPool::Wait() {
  std::unique_lock<Mutex> lock(mutex_);
  finished_.wait(lock, [this] { return running_ == 0; });
}

void WorkerPool::Loop() {
  unsigned seen = 0;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<Mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    job();
    std::lock_guard<Mutex> lock(mutex_);
    if (--running_ == 0) finished_.notify_all();
  }
}
