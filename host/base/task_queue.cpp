#include "task_queue.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "sync.h"

class TaskQueue::Pool {
 public:
  explicit Pool(int most) : most_(most) {
    threads_.reserve(most_);  // so that keeping a thread made never fails
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void Add(std::function<void()> task, bool first);
  void Start();
  bool RunOne();
  // The queue's share: waits until every task posted has run, and lets the threads go.
  void Close();

 private:
  ~Pool() {
    for (HANDLE thread : threads_) CloseHandle(thread);
  }
  // Threads of Windows' own: under Wine, std::thread's layer over them took about 0.1 ms more
  // to start each one and to join it.
  static DWORD WINAPI MakerMain(void* pool);   // Serve(true)
  static DWORD WINAPI ServerMain(void* pool);  // Serve(false)
  bool WantsThread(int taking) const;  // with the lock held
  bool MakeMaker();                    // with the lock held
  void MakeWanted(std::unique_lock<Mutex>& lock);  // with the lock held, let go meanwhile
  void Serve(bool maker);  // a thread's loop; the maker first makes the threads tasks want
  // Drops a share of the pool, the lock not held: the last share frees it.
  void Leave();

  const int most_;
  Mutex mutex_;
  ConditionVariable ready_;  // a task waits, or the queue is closing
  ConditionVariable idle_;   // the queue is closing and no task is left to run
  std::deque<std::function<void()>> tasks_;
  int running_ = 0;   // tasks taken and not yet done
  int waiting_ = 0;   // threads waiting for a task
  int starting_ = 0;  // threads made, or being made, that have yet to look at the queue
  // Threads made at once: 14 threads for 14 tasks were all running after 6.4-7.1 ms (median)
  // with one maker, 4.4-5.0 with two, 4.0-4.3 with three and 3.8-4.7 with four.
  static constexpr int kMakers = 4;
  int makers_ = 0;    // threads made to make threads, until they are done making them
  int making_ = 0;    // of those, the ones making them now: each takes a task once done
  int creating_ = 0;  // threads being made
  // The queue's, and one for each thread made or being made: counted apart from the lock, so
  // that a share is dropped after the lock is let go.
  std::atomic<int> shares_{1};
  bool allWanted_ = false;  // Start was called: every thread is wanted, tasks or not
  bool closing_ = false;
  std::vector<HANDLE> threads_;
};

TaskQueue::TaskQueue(int threads)
    : most_(threads > 0 ? threads : 0), pool_(new Pool(most_)) {}

TaskQueue::~TaskQueue() { pool_->Close(); }

void TaskQueue::Post(std::function<void()> task) {
  if (most_ == 0) return task();
  pool_->Add(std::move(task), false);
}

void TaskQueue::PostFirst(std::function<void()> task) {
  if (most_ == 0) return task();
  pool_->Add(std::move(task), true);
}

void TaskQueue::Start() {
  if (most_ > 0) pool_->Start();
}

bool TaskQueue::RunOne() { return pool_->RunOne(); }

DWORD WINAPI TaskQueue::Pool::MakerMain(void* pool) {
  static_cast<Pool*>(pool)->Serve(true);
  return 0;
}

DWORD WINAPI TaskQueue::Pool::ServerMain(void* pool) {
  static_cast<Pool*>(pool)->Serve(false);
  return 0;
}

void TaskQueue::Pool::Close() {
  std::unique_lock<Mutex> lock(mutex_);
  closing_ = true;
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
  lock.unlock();
  // Told with the lock let go, the threads leave without waiting for this one to let go of it.
  ready_.notify_all();
  Leave();
}

void TaskQueue::Pool::Leave() {
  if (shares_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void TaskQueue::Pool::Add(std::function<void()> task, bool first) {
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

void TaskQueue::Pool::Start() {
  std::lock_guard<Mutex> lock(mutex_);
  allWanted_ = true;
  MakeMaker();  // without memory for a thread, they come with the tasks, or never
}

// The caller makes one thread, and that one the rest that are wanted: the caller goes on with
// its own work rather than make every thread in turn. False when a thread was wanted and could
// not be made.
bool TaskQueue::Pool::MakeMaker() {
  if (makers_ > 0 || !WantsThread(0)) return true;
  HANDLE thread = CreateThread(nullptr, 0, MakerMain, this, 0, nullptr);
  if (!thread) return false;
  threads_.push_back(thread);  // room for it was reserved
  ++starting_;
  ++makers_;
  ++shares_;
  return true;
}

// Every task waiting beyond the idle threads (and `taking`, those about to take one) wants one
// more thread, and once started, the queue wants all of them. Once closing, the threads there
// are drain the queue, and no more are made.
bool TaskQueue::Pool::WantsThread(int taking) const {
  return !closing_ && static_cast<int>(threads_.size()) + creating_ < most_ &&
         (allWanted_ || static_cast<int>(tasks_.size()) > waiting_ + starting_ + taking);
}

// Makes threads one after another while the waiting tasks want them, the lock let go while
// each is made: that takes the system a while, and nobody need wait for it. While there are
// fewer than kMakers makers, a thread made is one more.
void TaskQueue::Pool::MakeWanted(std::unique_lock<Mutex>& lock) {
  ++making_;
  while (WantsThread(making_)) {  // each thread making threads takes a task once done
    ++starting_;
    ++creating_;
    ++shares_;  // the thread may look at the queue before this one is back
    bool maker = makers_ < kMakers;
    if (maker) ++makers_;
    lock.unlock();
    HANDLE thread = CreateThread(nullptr, 0, maker ? MakerMain : ServerMain, this, 0, nullptr);
    lock.lock();
    --creating_;
    if (!thread) {  // no memory for another thread: the ones there are run the tasks
      --starting_;
      --shares_;
      if (maker) --makers_;
      break;
    }
    threads_.push_back(thread);  // room for it was reserved
  }
  --making_;
  --makers_;
}

bool TaskQueue::Pool::RunOne() {
  std::function<void()> task;
  {
    std::lock_guard<Mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
  }
  task();
  std::lock_guard<Mutex> lock(mutex_);
  if (--running_ == 0 && closing_ && tasks_.empty()) idle_.notify_all();
  return true;
}

void TaskQueue::Pool::Serve(bool maker) {
  std::unique_lock<Mutex> lock(mutex_);
  --starting_;
  if (maker) MakeWanted(lock);
  for (;;) {
    ++waiting_;
    ready_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
    --waiting_;
    if (tasks_.empty()) {  // closing, and nothing left to run
      lock.unlock();
      return Leave();
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the queue is told it has run
    lock.lock();
    if (--running_ == 0 && closing_ && tasks_.empty()) idle_.notify_all();
  }
}
