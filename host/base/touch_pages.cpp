/*
 * Cuts each span into pieces of at most 256 KB for ParallelFor to zero: a 600 KB span gives 256,
 * 256 and 88 KB, an empty one none.
 */
#include "touch_pages.h"

#include <algorithm>
#include <cstring>

#include "parallel_for.h"

void TouchPages(const std::vector<ByteSpan>& spans, TaskQueue* helpers) {
  const size_t kPiece = size_t(256) << 10;
  std::vector<ByteSpan> pieces;
  for (const ByteSpan& span : spans)
    for (size_t at = 0; at < span.size; at += kPiece)
      pieces.push_back({static_cast<char*>(span.bytes) + at, std::min(kPiece, span.size - at)});
  ParallelFor(helpers, static_cast<int>(pieces.size()),
              [&](int i) { std::memset(pieces[i].bytes, 0, pieces[i].size); });
}
