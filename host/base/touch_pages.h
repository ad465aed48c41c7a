// Fresh memory's pages written over ahead of the work that fills it, each piece of it on one
// thread: the first touch of a page is what fresh memory costs, and work that crosses each page on
// many threads at once (a frame's tiles) has them all fault on it together.
#pragma once

#include <cstddef>
#include <vector>

#include "task_queue.h"

struct ByteSpan {
  void* bytes;
  size_t size;
};

// Zeroes every span in pieces of 256 KB, on this thread and on those of `helpers` that come free
// meanwhile.
void TouchPages(const std::vector<ByteSpan>& spans, TaskQueue* helpers);
