// Keeps threads of a task queue busy until released, so that what is posted meanwhile waits for
// them or goes to other threads. Its end releases them too, and waits until they have let go of
// it: it may go before the queue.
#pragma once

#include <windows.h>

#include <atomic>

#include "task_queue.h"

class HeldThreads {
 public:
  // Posts `count` tasks that take a thread each, and returns once all of them run.
  HeldThreads(TaskQueue& queue, int count) {
    for (int i = 0; i < count; ++i)
      queue.Post([this] {
        ++holding_;
        while (hold_) Sleep(1);
        ++left_;
      });
    while (holding_.load() < count) Sleep(1);
  }
  ~HeldThreads() {
    Release();
    while (left_.load() < holding_.load()) Sleep(1);
  }
  HeldThreads(const HeldThreads&) = delete;
  HeldThreads& operator=(const HeldThreads&) = delete;

  void Release() { hold_ = false; }

 private:
  std::atomic<bool> hold_{true};
  std::atomic<int> holding_{0}, left_{0};
};
