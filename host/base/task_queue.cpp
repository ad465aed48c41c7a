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
    // While a thread is starting, it makes the next one itself: the poster goes on with its
    // own work rather than make every thread in turn.
    if (starting_ == 0 && WantsThread(0)) {
      try {
        MakeThread();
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

// Every task waiting beyond the idle threads (and `taking`, those about to take one) wants one
// more thread. Once closing, the threads there are drain the queue, and no more are made while
// the destructor joins them.
bool TaskQueue::WantsThread(int taking) const {
  return !closing_ && static_cast<int>(tasks_.size()) > idle_ + taking &&
         static_cast<int>(threads_.size()) < most_;
}

void TaskQueue::MakeThread() {
  threads_.emplace_back([this] { Serve(); });
  ++starting_;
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
  {
    std::lock_guard<Mutex> lock(mutex_);
    --starting_;
    if (WantsThread(1)) {
      try {
        MakeThread();
      } catch (...) {  // no memory for another thread: this one and the others run the tasks
      }
    }
  }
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
