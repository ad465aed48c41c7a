// Stores that go around the caches, for a frame's pixels. Each pixel is written once, by the
// thread that renders its tile, and read only once the frame is done, long after it has left
// that core's cache; a plain store would first fetch its line from memory, and with every core
// writing pixels that traffic slowed each of them down. The thread that streams them calls
// StreamedStoresDone before it tells another thread that they are there.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

// Writes `bytes` (a multiple of 4) from `from` to `to` (4-byte aligned), around the caches.
inline void StreamOut(void* to, const void* from, size_t bytes) {
  int* out = static_cast<int*>(to);
  const unsigned char* in = static_cast<const unsigned char*>(from);
  for (size_t i = 0; i < bytes / 4; ++i) {
    int word;
    std::memcpy(&word, in + 4 * i, sizeof word);
    _mm_stream_si32(out + i, word);
  }
}

// Orders the streamed stores before every store that follows.
inline void StreamedStoresDone() { _mm_sfence(); }
