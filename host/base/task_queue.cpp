#include "task_queue.h"

TaskQueue::TaskQueue(int threads) : most_(threads > 0 ? threads : 0) {}

TaskQueue::~TaskQueue() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void TaskQueue::Post(std::function<void()> task) { Add(std::move(task), false); }

void TaskQueue::PostFirst(std::function<void()> task) { Add(std::move(task), true); }

void TaskQueue::Add(std::function<void()> task, bool first) {
  if (most_ == 0) return task();
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (first)
      tasks_.push_front(std::move(task));
    else
      tasks_.push_back(std::move(task));
    // Every task waiting beyond the idle threads wants one more. Once closing, the threads
    // there are drain the queue, and no more are made while the destructor joins them.
    if (!closing_ && static_cast<int>(tasks_.size()) > idle_ &&
        static_cast<int>(threads_.size()) < most_) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (...) {  // no memory for another thread: the ones there are run the task
        if (threads_.empty()) {
          first ? tasks_.pop_front() : tasks_.pop_back();
          throw;
        }
      }
    }
  }
  ready_.notify_one();
}

bool TaskQueue::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

void TaskQueue::Serve() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<Mutex> lock(mutex_);
      ++idle_;
      ready_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;  // closing, and nothing left to run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}
