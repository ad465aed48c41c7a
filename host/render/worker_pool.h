// Threads kept from one frame to the next: starting threads costs a Windows process real time
// (under Wine, a round trip to its server each), which would otherwise count against every frame.
//
// The pool waits and wakes through the system's slim lock and condition variable rather than
// std::mutex and std::condition_variable, whose mingw versions rest on kernel objects: under Wine,
// waking 14 threads and waiting for them took 1.2 to 1.6 ms that way and 0.1 ms this way, once
// for every frame.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();  // lets the current job finish, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Size() const { return static_cast<int>(threads_.size()); }

  // Calls job() once on every thread of the pool; the job itself shares out the work.
  void Start(std::function<void()> job);
  // Returns once every thread has returned from the job.
  void Wait();

 private:
  void Loop();

  std::vector<std::thread> threads_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE started_ = CONDITION_VARIABLE_INIT, finished_ = CONDITION_VARIABLE_INIT;
  std::function<void()> job_;
  unsigned generation_ = 0;
  int running_ = 0;
  bool stopping_ = false;
};
