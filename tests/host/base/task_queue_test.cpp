// The writers' queue when no thread can be made, as under memory pressure in a 32-bit host: a
// task is queued and run by the threads there are, or Post throws and queues nothing, so that
// whoever counts what it posted never waits for a task that will not come.
#include "task_queue.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "held_threads.h"
#include "process_threads.h"

namespace {

// Reserves every free stretch of the address space (a thread needs one for its stack) until
// it goes.
class AddressSpaceTaken {
 public:
  AddressSpaceTaken() {
    for (SIZE_T size = SIZE_T(1) << 30; size >= 64 * 1024; size /= 2)
      while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
        reserved_.push_back(p);
  }
  ~AddressSpaceTaken() {
    for (void* p : reserved_) VirtualFree(p, 0, MEM_RELEASE);
  }

 private:
  std::vector<void*> reserved_;
};

bool ThreadCanBeMade() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (...) {
    return false;
  }
}

bool WaitUntil(const std::atomic<int>& ran, int count) {
  for (int ms = 0; ms < 60000 && ran.load() < count; ++ms) Sleep(1);
  return ran.load() == count;
}

TEST(TaskQueueTest, TasksPostedWhenNoThreadCanBeMadeRunOnTheThreadsThereAre) {
  TaskQueue queue(4), empty(4);
  std::atomic<int> ran{0};
  std::atomic<bool> hold{true};
  // The first thread is busy, so that each later task wants a thread of its own.
  queue.Post([&] {
    while (hold) Sleep(1);
    ++ran;
  });
  // GoogleTest itself needs a thread to report a failure: outcomes are checked once the
  // address space is free again.
  bool threadMade, refused = false;
  int thrown = 0;
  {
    std::vector<std::function<void()>> tasks(6, [&] { ++ran; });
    AddressSpaceTaken taken;
    threadMade = ThreadCanBeMade();
    for (std::function<void()>& task : tasks) {
      try {
        queue.Post(std::move(task));
      } catch (...) {
        ++thrown;
      }
    }
    try {
      empty.Post([&] { ++ran; });
    } catch (...) {
      refused = true;
    }
  }
  hold = false;
  ASSERT_FALSE(threadMade) << "the address space was taken, yet a thread was made";
  EXPECT_EQ(0, thrown) << "posts that threw on a queue with a thread of its own";
  EXPECT_TRUE(refused) << "a queue with no thread at all cannot run what it is given";
  EXPECT_TRUE(WaitUntil(ran, 7)) << ran.load() << " of 7 tasks ran";
}

// A frame's tiles and a file's blocks are help for work under way: posted first, they run
// before the files that wait, which would otherwise hold that work up.
TEST(TaskQueueTest, HelpPostedFirstRunsBeforeTheTasksThatWait) {
  std::string order;  // written only by the queue's one thread, read once it is joined
  {
    TaskQueue queue(1);
    HeldThreads held(queue, 1);
    queue.Post([&] { order += 'a'; });
    queue.Post([&] { order += 'b'; });
    queue.PostFirst([&] { order += 'h'; });
    queue.Post([&] { order += 'c'; });
    queue.PostFirst([&] { order += 'i'; });
    held.Release();
  }
  EXPECT_EQ("ihabc", order);
}

// Tasks posted at once get a thread each, though the poster makes only the first: each new
// thread makes the next while tasks wait. Each task here waits until all run together.
TEST(TaskQueueTest, TasksPostedAtOnceEachGetAThread) {
  for (int tasks : {2, 4, 8}) {
    std::atomic<int> running{0}, together{0}, done{0};
    TaskQueue queue(tasks);
    for (int i = 0; i < tasks; ++i)
      queue.Post([&] {
        ++running;
        for (int ms = 0; ms < 5000 && running.load() < tasks; ++ms) Sleep(1);
        if (running.load() == tasks) ++together;
        ++done;
      });
    // The queue lives on meanwhile: once closing, it makes no more threads.
    EXPECT_TRUE(WaitUntil(done, tasks));
    EXPECT_EQ(tasks, together.load()) << "of " << tasks << " tasks posted at once, the others "
                                      << "waited for a thread";
  }
}

// A thread that waits for the queue's work may run what waits: the front task, on itself.
TEST(TaskQueueTest, RunOneRunsTheFrontTaskOnTheCallingThread) {
  TaskQueue queue(1);
  HeldThreads held(queue, 1);
  DWORD ranOn = 0;
  std::string order;
  queue.Post([&] { order += 'a'; });
  queue.PostFirst([&] {
    order += 'h';
    ranOn = GetCurrentThreadId();
  });
  EXPECT_TRUE(queue.RunOne());
  EXPECT_EQ(GetCurrentThreadId(), ranOn) << "the task ran on another thread";
  EXPECT_TRUE(queue.RunOne());
  EXPECT_FALSE(queue.RunOne()) << "a task ran from an empty queue";
  EXPECT_EQ("ha", order);
}

// Started, a queue makes all its threads before any task comes, and the tasks that come take
// them rather than more.
TEST(TaskQueueTest, StartMakesEveryThreadAheadOfTheTasks) {
  int before = SettledThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  TaskQueue queue(6);
  queue.Start();
  EXPECT_EQ(6, WaitForThreadsOfThisProcess(before + 6) - before) << "threads made after Start";
  {
    HeldThreads held(queue, 6);  // returns once six tasks run at once
    EXPECT_EQ(6, ThreadsOfThisProcess() - before) << "threads made for the tasks";
  }
}

// Closed, a queue runs the tasks queued, and those they post, and its threads end without
// waiting for its destructor.
TEST(TaskQueueTest, ClosedItsThreadsRunWhatIsQueuedAndEnd) {
  int before = SettledThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  std::atomic<int> ran{0};
  TaskQueue queue(4);
  {
    HeldThreads held(queue, 4);
    for (int i = 0; i < 8; ++i)
      queue.Post([&] {
        Sleep(1);
        if (ran.fetch_add(1) == 0) queue.Post([&] { ++ran; });
      });
    EXPECT_EQ(4, ThreadsOfThisProcess() - before);
    queue.Close();
  }
  EXPECT_EQ(before, WaitForThreadsOfThisProcess(before)) << "threads still there after Close";
  EXPECT_EQ(9, ran.load()) << "tasks run";
}

// The end of a queue waits for every task posted, queued ones included, and for what each task
// holds to go: a frame's tasks hold the frame.
TEST(TaskQueueTest, ItsEndWaitsForEveryTaskAndWhatItHolds) {
  struct Held {
    std::atomic<int>* alive;
    explicit Held(std::atomic<int>* a) : alive(a) { ++*alive; }
    ~Held() { --*alive; }
  };
  for (int threads : {1, 4, 8}) {
    std::atomic<int> ran{0}, alive{0};
    for (int round = 0; round < 20; ++round) {
      TaskQueue queue(threads);
      for (int i = 0; i < 3 * threads; ++i)
        queue.Post([&ran, held = std::make_shared<Held>(&alive)] {
          Sleep(1);
          ++ran;
        });
    }
    EXPECT_EQ(20 * 3 * threads, ran.load()) << "tasks left unrun on " << threads << " threads";
    EXPECT_EQ(0, alive.load()) << "tasks' captures outlived a queue of " << threads << " threads";
  }
}

}  // namespace
