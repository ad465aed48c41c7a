// Work in independent pieces, shared out between the calling thread and a task queue's threads
// as they come free: the caller never waits for a helper to start, and a helper that comes after
// the last piece was taken touches nothing of the caller's.
#pragma once

#include <algorithm>
#include <functional>

#include "task_queue.h"

// Calls body(i) for every i in [0, count), on this thread and on those of `helpers` (none when
// null) that come free meanwhile, and returns once every call has returned. The body must not
// throw.
void ParallelFor(TaskQueue* helpers, int count, const std::function<void(int)>& body);

// The rows of a piece of work over a picture `width` pixels wide, for pieces of about `pixels`
// pixels: a piece worth less than waking a helper is not worth sharing out.
inline int RowsAPiece(int width, int pixels) {
  return std::max(1, (pixels + width - 1) / std::max(1, width));
}
