// Fresh memory touched ahead of the work that fills it: every byte of every span, pieces of
// 256 KB and the short one at a span's end alike, and not a byte beside them.
#include "touch_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(TouchPagesTest, EverySpanIsZeroedWholeAndNothingBesideIt) {
  const size_t kPiece = size_t(256) << 10;
  const size_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 5};
  for (int threads : {0, 3}) {
    TaskQueue queue(threads);
    // Every size at once, each with a guard byte on both sides.
    std::vector<std::vector<unsigned char>> buffers;
    std::vector<ByteSpan> spans;
    for (size_t size : sizes) buffers.emplace_back(size + 2, 0xAB);
    for (auto& b : buffers) spans.push_back({b.data() + 1, b.size() - 2});
    TouchPages(spans, threads ? &queue : nullptr);
    for (size_t i = 0; i < buffers.size(); ++i) {
      const std::vector<unsigned char>& b = buffers[i];
      std::string where = std::to_string(threads) + " helpers, " + std::to_string(sizes[i]) + " bytes";
      EXPECT_EQ(0xAB, b.front()) << where << ": the byte before the span was written";
      EXPECT_EQ(0xAB, b.back()) << where << ": the byte after the span was written";
      EXPECT_TRUE(std::all_of(b.begin() + 1, b.end() - 1, [](unsigned char c) { return c == 0; }))
          << where << ": bytes of the span left as they were";
    }
  }
}

}  // namespace
