// Threads made before the clock starts, each calling one job a round: the control loop runs on
// them, so that its figures hold no cost of making threads.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "sync.h"

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();  // lets the current job finish, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()); }

  // Calls job() once on every thread of the pool; the job itself shares out the work.
  void Start(std::function<void()> job);
  // True once every thread has returned from the job, waiting at most `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();

 private:
  void Loop();

  std::vector<std::thread> threads_;
  Mutex mutex_;
  ConditionVariable started_, finished_;
  std::function<void()> job_;
  unsigned generation_ = 0;
  int running_ = 0;
  bool stopping_ = false;
};
