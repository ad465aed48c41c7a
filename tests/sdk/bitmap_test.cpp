// Bitmaps made by TheManager: what the two storage kinds keep, which spans GetPixels and
// PutPixels accept, and when Create fails.
#include "bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_manager.h"
#include "sdk_testing.h"

namespace {

// Makes bitmaps through TheManager, writes spans of pixels with PutPixels and reads them back with
// GetPixels, judging the result with Same and printing mismatches with Text. A bitmap from Make
// belongs to the test, which hands it back with DeleteThis. The count of live bitmaps and the
// number of pending injected failures outlast a single test, so the tests compare LiveBitmaps with
// a value taken beforehand and use up or cancel the failures they ask for. The text of LastError,
// by contrast, belongs to the calling thread and reflects its latest Create.
std::string Text(const BMM_Color_64& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

// Alpha counts too, so a grey pixel matches only if it reads back with alpha 65535.
bool Same(const BMM_Color_64& x, const BMM_Color_64& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Returns null when Create refuses, so callers check before use. Sizes go through WORD and must
// lie in 0..65535 or they would wrap; the type stays an int, which lets a case pass -5.
Bitmap* Make(int width, int height, int type) {
  BitmapInfo info;
  info.SetWidth(static_cast<WORD>(width));
  info.SetHeight(static_cast<WORD>(height));
  info.SetType(type);
  return TheManager->Create(&info);
}

// A description left as constructed cannot yield a bitmap: CreateFailsWithTheReason shows both a
// size of 0 x 0 and BMM_NO_TYPE being refused.
TEST(BitmapInfoTest, DefaultsAndName) {
  BitmapInfo info;
  EXPECT_EQ(0, info.Width());
  EXPECT_EQ(0, info.Height());
  EXPECT_EQ(BMM_NO_TYPE, info.Type());
  EXPECT_EQ(1.0f, info.Aspect());
  EXPECT_EQ(1.0f, info.Gamma());
  EXPECT_STREQ("", info.Name());

  // A name longer than the buffer is cut, not written past it.
  std::string longName(MAX_PATH + 50, 'n');
  // With MAX_PATH at 260, the 310 characters given are cut to 259, which leaves room for the
  // terminating zero.
  info.SetName(longName.c_str());
  EXPECT_EQ(std::string(MAX_PATH - 1, 'n'), info.Name());
  // The name is still the long one here, so an empty result shows that null clears it rather than
  // leaving it alone.
  info.SetName(nullptr);
  EXPECT_STREQ("", info.Name());
}

// Grey keeps (r + g + b) / 3 in whole numbers and drops alpha. Reading gives the mean in all three
// colours with alpha 65535, so {65535, 0, 0, 65535} comes back as 21845 three times over.
TEST(BitmapTest, GreyStoresTheMeanRoundedDown) {
  struct Case {
    BMM_Color_64 in;
    WORD grey;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      {{1, 2, 3, 0}, 2},
      {{1, 1, 2, 123}, 1},                // 4 / 3 = 1.33
      {{0, 1, 1, 0}, 0},                  // 2 / 3 = 0.67: down, not to nearest
      {{65535, 65535, 65534, 0}, 65534},  // 65534.67
      {{65535, 65535, 65535, 0}, 65535},  // the sum needs more than 16 bits
      {{65535, 0, 0, 65535}, 21845},
  };
  Bitmap* bitmap = Make(3, 2, BMM_GRAY_16);
  ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
  for (const Case& c : cases) {
    BMM_Color_64 in = c.in;
    ASSERT_EQ(1, bitmap->PutPixels(1, 1, 1, &in));
    // Starts at values that match no expected pixel, whose alpha is 65535, so a GetPixels that
    // returned 1 without writing would be caught.
    BMM_Color_64 out = {1, 1, 1, 1};
    ASSERT_EQ(1, bitmap->GetPixels(1, 1, 1, &out));
    BMM_Color_64 expected = {c.grey, c.grey, c.grey, 65535};
    EXPECT_TRUE(Same(expected, out))
        << "put " << Text(c.in) << ": expected " << Text(expected) << ", got " << Text(out);
  }
  bitmap->DeleteThis();
}

// Every pixel gets its own value, so that a wrong row stride or pixel size shows as a mismatch.
TEST(BitmapTest, EveryPixelRoundTripsInBothKinds) {
  // Width and height differ so that swapping them cannot go unnoticed.
  const int width = 7, height = 5;
  for (int type : {BMM_GRAY_16, BMM_TRUE_64}) {
    SCOPED_TRACE("type " + std::to_string(type));
    Bitmap* bitmap = Make(width, height, type);
    ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
    EXPECT_EQ(width, bitmap->Width());
    EXPECT_EQ(height, bitmap->Height());
    EXPECT_EQ(type, bitmap->Type());

    // v runs from 1 at (0, 0) to 4061 at (6, 4), so v + 60000 still fits a WORD. The four channels
    // of a true colour pixel differ from one another, which exposes a swapped channel. For grey,
    // three equal values have v itself as their mean, so rounding plays no part.
    auto colour = [type](int x, int y) -> BMM_Color_64 {
      WORD v = static_cast<WORD>(1000 * y + 10 * x + 1);
      if (type == BMM_GRAY_16) return {v, v, v, 65535};
      return {v, static_cast<WORD>(v + 60000), static_cast<WORD>(65535 - v),
              static_cast<WORD>(v * 3)};
    };
    // The whole bitmap is written before the first read, so a row that spills into its neighbour
    // is seen when that neighbour is read.
    for (int y = 0; y < height; ++y) {
      std::vector<BMM_Color_64> row(width);
      for (int x = 0; x < width; ++x) row[x] = colour(x, y);
      ASSERT_EQ(1, bitmap->PutPixels(0, y, width, row.data())) << "row " << y;
    }
    for (int y = 0; y < height; ++y) {
      // The red expected ends in the digit 1, so a leftover 7 cannot pass for a pixel that was
      // read.
      std::vector<BMM_Color_64> row(width, BMM_Color_64{7, 7, 7, 7});
      ASSERT_EQ(1, bitmap->GetPixels(0, y, width, row.data())) << "row " << y;
      for (int x = 0; x < width; ++x) {
        EXPECT_TRUE(Same(colour(x, y), row[x])) << "(" << x << ", " << y << "): expected "
                                                << Text(colour(x, y)) << ", got " << Text(row[x]);
      }
    }
    bitmap->DeleteThis();
  }
}

// Only the true colour kind can be compared with four zeros, since a black grey pixel reads back
// with alpha 65535. SpansMustLieInsideTheBitmap builds on this zero start to tell painted pixels
// from untouched ones.
TEST(BitmapTest, NewBitmapIsAllZero) {
  Bitmap* bitmap = Make(4, 3, BMM_TRUE_64);
  ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
  for (int y = 0; y < 3; ++y) {
    BMM_Color_64 row[4];
    ASSERT_EQ(1, bitmap->GetPixels(0, y, 4, row));
    for (int x = 0; x < 4; ++x) {
      EXPECT_TRUE(Same(BMM_Color_64{0, 0, 0, 0}, row[x])) << x << ", " << y << ": " << Text(row[x]);
    }
  }
  bitmap->DeleteThis();
}

// A span is accepted only when it lies wholly in the bitmap; a refused one neither reads nor
// writes a pixel.
TEST(BitmapTest, SpansMustLieInsideTheBitmap) {
  const int width = 10, height = 4;
  struct Case {
    int x, y, count;
    int expected;
  };
  // The INT_MAX and INT_MIN cases catch a check of x + count that wraps round.
  const Case cases[] = {
      {0, 0, 10, 1},      {9, 3, 1, 1},       {3, 2, 7, 1},       {0, 3, 1, 1},
      {1, 0, 10, 0},      {4, 1, 7, 0},       {-1, 0, 2, 0},      {0, -1, 1, 0},
      {0, 4, 1, 0},       {10, 0, 1, 0},      {0, 0, 0, 0},       {0, 0, -1, 0},
      {INT_MAX, 0, 1, 0}, {1, 0, INT_MAX, 0}, {0, INT_MAX, 1, 0}, {INT_MIN, 0, 5, 0},
  };
  const BMM_Color_64 sentinel = {11, 22, 33, 44};
  // Red must be nonzero after storage in both kinds, as it marks a painted pixel below: true
  // colour keeps 500, grey gives the mean 600.
  const BMM_Color_64 paint = {500, 600, 700, 800};
  for (int type : {BMM_GRAY_16, BMM_TRUE_64}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(type) + ", x " + std::to_string(c.x) + ", y " +
                   std::to_string(c.y) + ", count " + std::to_string(c.count));
      // A new bitmap for each case, because paint left by an earlier case would look like pixels
      // changed by this one.
      Bitmap* bitmap = Make(width, height, type);
      ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
      // Buffers of the bitmap's width suffice, since an accepted span is at most that long.
      std::vector<BMM_Color_64> buffer(width, sentinel);
      EXPECT_EQ(c.expected, bitmap->GetPixels(c.x, c.y, c.count, buffer.data()));
      if (c.expected == 0) {
        for (int i = 0; i < width; ++i) {
          EXPECT_TRUE(Same(sentinel, buffer[i])) << "refused GetPixels wrote " << Text(buffer[i]);
        }
      }

      std::vector<BMM_Color_64> paintRow(width, paint);
      EXPECT_EQ(c.expected, bitmap->PutPixels(c.x, c.y, c.count, paintRow.data()));
      // Which pixels changed: exactly the span when accepted, none when refused.
      for (int y = 0; y < height; ++y) {
        std::vector<BMM_Color_64> row(width);
        ASSERT_EQ(1, bitmap->GetPixels(0, y, width, row.data()));
        for (int x = 0; x < width; ++x) {
          // The order of the tests matters: c.x + c.count is computed only for accepted spans, so
          // the INT_MAX cases do not overflow here. For {3, 2, 7, 1} the span is x 3 to 9 of row
          // 2.
          bool inSpan = c.expected == 1 && y == c.y && x >= c.x && x < c.x + c.count;
          bool painted = row[x].r != 0;
          EXPECT_EQ(inSpan, painted) << "pixel (" << x << ", " << y << ") is " << Text(row[x]);
        }
      }
      bitmap->DeleteThis();
    }
  }
}

// The span itself is valid in a 2 x 2 bitmap, so the refusal can only come from the null buffer.
TEST(BitmapTest, NullPixelBufferIsRefused) {
  Bitmap* bitmap = Make(2, 2, BMM_GRAY_16);
  ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
  EXPECT_EQ(0, bitmap->GetPixels(0, 0, 1, nullptr));
  EXPECT_EQ(0, bitmap->PutPixels(0, 0, 1, nullptr));
  bitmap->DeleteThis();
}

TEST(BitmapManagerTest, CreateFailsWithTheReason) {
  struct Case {
    int width, height, type;
    const char* errorPart;
  };
  // 65535 x 65535 is 4294836225 pixels, more than an int holds, and the byte count no longer fits
  // 32 unsigned bits either. A size computed in such a type would wrap to a smaller one.
  const Case cases[] = {
      {0, 93, BMM_GRAY_16, "bitmap of 0 x 93 pixels"},
      {108, 0, BMM_TRUE_64, "bitmap of 108 x 0 pixels"},
      {0, 0, BMM_GRAY_16, "bitmap of 0 x 0 pixels"},
      {108, 93, BMM_GRAY_8, "bitmap type 3 is not one the host makes"},
      {108, 93, BMM_TRUE_32, "bitmap type 6 is not one the host makes"},
      {108, 93, BMM_NO_TYPE, "bitmap type 0 is not one the host makes"},
      {108, 93, -5, "bitmap type -5 is not one the host makes"},
      // More bytes than a 32-bit process can address.
      {65535, 65535, BMM_TRUE_64, "out of memory for a bitmap of 65535 x 65535 pixels"},
      {65535, 65535, BMM_GRAY_16, "out of memory for a bitmap of 65535 x 65535 pixels"},
  };
  int live = LiveBitmaps();
  for (const Case& c : cases) {
    Bitmap* bitmap = Make(c.width, c.height, c.type);
    EXPECT_EQ(nullptr, bitmap) << c.width << " x " << c.height << ", type " << c.type;
    // A bitmap made against expectation is released at once, so that it does not also upset the
    // live count compared below.
    if (bitmap != nullptr) bitmap->DeleteThis();
    EXPECT_NE(std::string(TheManager->LastError()).find(c.errorPart), std::string::npos)
        << "expected the error to contain \"" << c.errorPart << "\", got \""
        << TheManager->LastError() << "\"";
  }
  // Called directly because Make has no way to pass a null description.
  EXPECT_EQ(nullptr, TheManager->Create(nullptr));
  EXPECT_STREQ("no bitmap description given", TheManager->LastError());
  EXPECT_EQ(live, LiveBitmaps()) << "a failed Create left a bitmap behind";

  // The null call has just left an error text behind, so the empty text after this Create shows
  // that success clears it.
  Bitmap* bitmap = Make(1, 1, BMM_GRAY_16);
  ASSERT_NE(nullptr, bitmap) << TheManager->LastError();
  EXPECT_STREQ("", TheManager->LastError()) << "a successful Create keeps an old error";
  bitmap->DeleteThis();
}

// For n = 3, calls 1 to 3 fail and call 4 succeeds; n = 0 must leave the very first call working.
TEST(BitmapManagerTest, FailNextCreatesFailsExactlyThatManyTimes) {
  for (int n : {0, 1, 3}) {
    SCOPED_TRACE("FailNextCreates(" + std::to_string(n) + ")");
    int live = LiveBitmaps();
    FailNextCreates(n);
    for (int i = 0; i < n; ++i) {
      Bitmap* bitmap = Make(108, 93, BMM_GRAY_16);
      EXPECT_EQ(nullptr, bitmap) << "call " << i + 1 << " of " << n << " succeeded";
      if (bitmap != nullptr) bitmap->DeleteThis();
      // An injected failure carries the same text as a real shortage of memory, although 108 x 93
      // pixels would fit easily.
      EXPECT_NE(std::string(TheManager->LastError()).find("out of memory for a bitmap of 108 x 93"),
                std::string::npos)
          << TheManager->LastError();
    }
    EXPECT_EQ(live, LiveBitmaps());
    Bitmap* bitmap = Make(108, 93, BMM_GRAY_16);
    EXPECT_NE(nullptr, bitmap) << "call " << n + 1 << " failed: " << TheManager->LastError();
    if (bitmap != nullptr) bitmap->DeleteThis();
  }

  // A new count replaces the one pending; 0 cancels it.
  FailNextCreates(5);
  // Were the counts added instead of replaced, five failures would still be pending and the next
  // Make would return null.
  FailNextCreates(0);
  Bitmap* bitmap = Make(2, 2, BMM_TRUE_64);
  EXPECT_NE(nullptr, bitmap) << TheManager->LastError();
  if (bitmap != nullptr) bitmap->DeleteThis();
}

TEST(BitmapManagerTest, LiveBitmapsCountsUntilDeleteThis) {
  // Counting starts from whatever is live now, so the test does not depend on what ran before it.
  int base = LiveBitmaps();
  Bitmap* a = Make(5, 5, BMM_GRAY_16);
  Bitmap* b = Make(5, 5, BMM_TRUE_64);
  Bitmap* c = Make(1, 9, BMM_GRAY_16);
  ASSERT_TRUE(a && b && c) << TheManager->LastError();
  EXPECT_EQ(base + 3, LiveBitmaps());
  b->DeleteThis();
  EXPECT_EQ(base + 2, LiveBitmaps());
  a->DeleteThis();
  c->DeleteThis();
  EXPECT_EQ(base, LiveBitmaps());
}

// The renderer makes and drops bitmaps from every core at once.
TEST(BitmapManagerTest, ThreadsShareTheCountsAndKeepTheirOwnErrorText) {
  // Gives this thread a text of its own, which the new threads must neither see nor change.
  ASSERT_EQ(TheManager->Create(nullptr), nullptr);
  const std::string mine = TheManager->LastError();

  // The threads make 24000 calls between them, far more than the 500 failures, so the failures run
  // out however the threads are scheduled.
  constexpr int kThreads = 8, kRounds = 3000, kInjected = 500;
  const int live = LiveBitmaps();
  FailNextCreates(kInjected);
  std::atomic<int> failures{0};
  // Sized before the threads start and written by each at its own index, so no lock is needed.
  std::vector<std::string> firstErrors(kThreads);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    // n is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, n] {
      // Read before this thread's first Create, so a text found here could only have come from
      // elsewhere.
      firstErrors[n] = TheManager->LastError();
      for (int round = 0; round < kRounds; ++round) {
        Bitmap* bm = Make(2, 2, BMM_TRUE_64);
        if (bm)
          bm->DeleteThis();
        else
          ++failures;
      }
    });
  }
  // The counts and firstErrors are complete only after the join, and destroying a thread that is
  // still joinable would end the process.
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.load(), kInjected) << "each pending failure is used once";
  EXPECT_EQ(LiveBitmaps(), live) << "a count lost an update";
  EXPECT_EQ(firstErrors, std::vector<std::string>(kThreads, "")) << "another thread's text";
  EXPECT_EQ(TheManager->LastError(), mine) << "changed by other threads' calls";
}

}  // namespace
