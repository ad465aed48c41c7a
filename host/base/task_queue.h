// Tasks run on a set of threads in the order they were posted. With no threads, Post runs the
// task itself, on the caller's thread, before it returns.
//
// Threads are made as tasks come, up to the number given, and only while none is idle: under
// Wine a thread is slow to make and join, which a command of a few small frames would otherwise
// pay for threads it never needs. The poster makes one thread, and
// that one makes the rest that the waiting tasks want, the first few it makes making threads
// too, so that many tasks posted at once neither hold up the poster nor wait for their threads
// one after another.
//
// The destructor runs every task already posted, then joins the threads: that takes a while
// under Wine, yet threads left to end on their own can crash a process that exits meanwhile. An
// owner done with the queue before it goes calls Close, and the threads end while it does the
// rest.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "sync.h"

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
  // No more tasks will come from the owner: the threads run those queued (and what these post)
  // and end, while the caller goes on; the destructor then waits for the last of them. The
  // owner posts nothing afterwards: once the threads have ended, a task would wait for ever.
  void Close();
  // The most threads it runs tasks on.
  int Threads() const { return most_; }

 private:
  static DWORD WINAPI MakerMain(void* queue);   // Serve(true)
  static DWORD WINAPI ServerMain(void* queue);  // Serve(false)
  void Add(std::function<void()> task, bool first);
  bool WantsThread(int taking) const;  // with the lock held
  bool MakeMaker();                    // with the lock held
  void MakeWanted(std::unique_lock<Mutex>& lock);  // with the lock held, let go meanwhile
  void Serve(bool maker);  // a thread's loop; the maker first makes the threads tasks want

  const int most_;
  Mutex mutex_;
  ConditionVariable ready_;
  std::deque<std::function<void()>> tasks_;
  int idle_ = 0;      // threads waiting for a task
  int starting_ = 0;  // threads made, or being made, that have yet to look at the queue
  // Threads made at once: under Wine, making them on several threads overlaps what each costs,
  // and more than four makers gained nothing.
  static constexpr int kMakers = 4;
  int makers_ = 0;    // threads made to make threads, until they are done making them
  int making_ = 0;    // of those, the ones making them now: each takes a task once done
  int creating_ = 0;  // threads being made
  bool allWanted_ = false;  // Start was called: every thread is wanted, tasks or not
  bool closing_ = false;
  std::vector<HANDLE> threads_;
};
