#include "parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "sync.h"

namespace {

// Shared with the helpers, so that a late one finds the count used up rather than a caller's
// frame that has gone: the body is called only for a piece taken before the caller returns.
struct Pieces {
  int count = 0;
  const std::function<void(int)>* body = nullptr;
  std::atomic<int> next{0}, done{0};
  Mutex mutex;
  ConditionVariable finished;

  void Take() {
    for (int i; (i = next.fetch_add(1)) < count;) {
      (*body)(i);
      if (done.fetch_add(1) + 1 == count) {
        std::lock_guard<Mutex> lock(mutex);
        finished.notify_all();
      }
    }
  }
};

}  // namespace

void ParallelFor(TaskQueue* helpers, int count, const std::function<void(int)>& body) {
  if (count <= 0) return;
  auto pieces = std::make_shared<Pieces>();
  pieces->count = count;
  pieces->body = &body;
  int helping = helpers ? std::min(helpers->Threads(), count - 1) : 0;
  try {
    for (int h = 0; h < helping; ++h) helpers->PostFirst([pieces] { pieces->Take(); });
  } catch (const std::exception&) {
    // Post throws only when no thread can be made, with nothing queued: this thread does it all.
  }
  pieces->Take();
  std::unique_lock<Mutex> lock(pieces->mutex);
  pieces->finished.wait(lock, [&] { return pieces->done.load() == count; });
}
