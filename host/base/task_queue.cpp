#include "task_queue.h"

#include <algorithm>
#include <new>

// Threads of Windows' own: under Wine, std::thread's layer over them makes each slower to start
// and to join.
DWORD WINAPI TaskQueue::MakerMain(void* queue) {
  static_cast<TaskQueue*>(queue)->Serve(true);
  return 0;
}

DWORD WINAPI TaskQueue::ServerMain(void* queue) {
  static_cast<TaskQueue*>(queue)->Serve(false);
  return 0;
}

TaskQueue::TaskQueue(int threads) : most_(threads > 0 ? threads : 0) {
  threads_.reserve(most_);  // so that keeping a thread made never fails
}

TaskQueue::~TaskQueue() {
  Close();
  {
    // A thread making threads stops at the next: then the list of threads holds still.
    std::unique_lock<Mutex> lock(mutex_);
    ready_.wait(lock, [this] { return makers_ == 0; });
  }
  // One wait for many threads: under Wine each wait is a call to its server, which is busy
  // with the threads ending.
  for (size_t i = 0; i < threads_.size(); i += MAXIMUM_WAIT_OBJECTS) {
    DWORD count = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, threads_.size() - i));
    WaitForMultipleObjects(count, &threads_[i], TRUE, INFINITE);
  }
  for (HANDLE thread : threads_) CloseHandle(thread);
}

void TaskQueue::Close() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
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
    if (!MakeMaker() && threads_.empty()) {  // else the ones there are run the task
      first ? tasks_.pop_front() : tasks_.pop_back();
      throw std::bad_alloc();  // no memory for a thread
    }
  }
  ready_.notify_one();
}

void TaskQueue::Start() {
  if (most_ == 0) return;
  std::lock_guard<Mutex> lock(mutex_);
  allWanted_ = true;
  MakeMaker();  // without memory for a thread, they come with the tasks, or never
}

// The caller makes one thread, and that one the rest that are wanted: the caller goes on with
// its own work rather than make every thread in turn. False when a thread was wanted and could
// not be made.
bool TaskQueue::MakeMaker() {
  if (makers_ > 0 || !WantsThread(0)) return true;
  HANDLE thread = CreateThread(nullptr, 0, MakerMain, this, 0, nullptr);
  if (!thread) return false;
  threads_.push_back(thread);  // room for it was reserved
  ++starting_;
  ++makers_;
  return true;
}

// Every task waiting beyond the idle threads (and `taking`, those about to take one) wants one
// more thread, and once started, the queue wants all of them. Once closing, the threads there
// are drain the queue, and no more are made while the destructor joins them.
bool TaskQueue::WantsThread(int taking) const {
  return !closing_ && static_cast<int>(threads_.size()) + creating_ < most_ &&
         (allWanted_ || static_cast<int>(tasks_.size()) > idle_ + starting_ + taking);
}

// Makes threads one after another while the waiting tasks want them, the lock let go while
// each is made: that takes the system a while, and nobody need wait for it. While there are
// fewer than kMakers makers, a thread made is one more.
void TaskQueue::MakeWanted(std::unique_lock<Mutex>& lock) {
  ++making_;
  while (WantsThread(making_)) {  // each thread making threads takes a task once done
    ++starting_;
    ++creating_;
    bool maker = makers_ < kMakers;
    if (maker) ++makers_;
    lock.unlock();
    HANDLE thread = CreateThread(nullptr, 0, maker ? MakerMain : ServerMain, this, 0, nullptr);
    lock.lock();
    --creating_;
    if (!thread) {  // no memory for another thread: the ones there are run the tasks
      --starting_;
      if (maker) --makers_;
      break;
    }
    threads_.push_back(thread);  // room for it was reserved
  }
  --making_;
  --makers_;
  if (closing_) ready_.notify_all();  // the destructor waits for the list to hold still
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

void TaskQueue::Serve(bool maker) {
  {
    std::unique_lock<Mutex> lock(mutex_);
    --starting_;
    if (maker) MakeWanted(lock);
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
