// Tasks run on a fixed set of threads in the order they were posted. With no threads, Post runs
// the task itself, on the caller's thread, before it returns.
//
// The destructor runs every task already posted, then joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskQueue {
 public:
  explicit TaskQueue(int threads);
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // The task must not throw.
  void Post(std::function<void()> task);
  int Threads() const { return static_cast<int>(threads_.size()); }

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};
