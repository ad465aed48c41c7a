// Tasks run on a set of threads in the order they were posted. With no threads, Post runs the
// task itself, on the caller's thread, before it returns.
//
// Threads are made as tasks come, up to the number given, and only while none is idle: under
// Wine a thread costs a millisecond or two to make and join, which a command of a few small
// frames would otherwise pay for threads it never needs. The poster makes one thread, and
// that one makes the rest that the waiting tasks want, the first few it makes making threads
// too, so that many tasks posted at once neither hold up the poster nor wait for their threads
// one after another.
//
// The destructor waits until every task already posted has run. The threads then end on their
// own, the last one freeing what they share: under Wine, threads end one after another, and
// joining 14 of them took 4.5 ms.
#pragma once

#include <functional>

class TaskQueue {
 public:
  explicit TaskQueue(int threads);
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // The task must not throw. Post either queues the task or throws with nothing queued: a
  // thread that cannot be made (memory) leaves the task to the threads there are, and only
  // with none at all does Post throw.
  void Post(std::function<void()> task);
  // The same, for help with work already under way (a frame's tiles, a file's blocks): the task
  // runs before those that wait, so that the work it helps is not held up behind them.
  void PostFirst(std::function<void()> task);
  // Makes every thread now, for tasks soon to come, while the caller goes on with other work:
  // a thread takes a while to make, and work that the caller has anyway hides it.
  void Start();
  // Runs the task at the front of the queue on the calling thread, when one waits: for a thread
  // that would otherwise wait for the queue's work to be done. False when none waited.
  bool RunOne();
  // The most threads it runs tasks on.
  int Threads() const { return most_; }

 private:
  class Pool;  // the tasks and the threads, shared by the queue and each of its threads

  const int most_;
  Pool* pool_;
};
