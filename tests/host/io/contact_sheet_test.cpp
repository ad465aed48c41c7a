// The contact sheet's thumbnails: frames scaled down to a fixed size, so that a sheet of many
// large frames stays small; colours averaged, and false-colour ids never blended.
#include "contact_sheet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(ContactSheetTest, ThumbnailsFitTheFixedSizeKeepingTheirShape) {
  struct Case {
    int width, height, thumbWidth, thumbHeight;
  };
  const Case cases[] = {
      {1920, 1080, 320, 180}, {640, 480, 320, 240}, {480, 640, 180, 240},
      {320, 240, 320, 240},   {64, 48, 64, 48},     {8192, 8, 320, 1},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    ThumbnailSize(c.width, c.height, &w, &h);
    EXPECT_EQ(c.thumbWidth, w) << c.width << " x " << c.height;
    EXPECT_EQ(c.thumbHeight, h) << c.width << " x " << c.height;
  }
}

TEST(ContactSheetTest, AThumbnailAveragesColoursAndKeepsIdColoursExact) {
  // 640 x 480, so 2 x 2 pixels make a thumbnail's pixel: columns alternate 0 and 101 in red, rows
  // 0 and 200 in green; blue is the pixel's x / 2.
  Picture8 frame(640, 480, 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      unsigned char* p = frame.At(x, y);
      p[0] = x % 2 ? 101 : 0;
      p[1] = y % 2 ? 200 : 0;
      p[2] = static_cast<unsigned char>((x / 2) % 256);
    }
  Picture8 mean = Thumbnail(frame, false);
  ASSERT_EQ(320, mean.width);
  ASSERT_EQ(240, mean.height);
  for (int x : {0, 1, 77, 319}) {
    const unsigned char* p = mean.At(x, 5);
    EXPECT_EQ(51, p[0]) << x;  // (0 + 101 + 0 + 101) / 4 = 50.5, rounded
    EXPECT_EQ(100, p[1]) << x;
    EXPECT_EQ(x % 256, p[2]) << x;
  }
  Picture8 exact = Thumbnail(frame, true);
  std::set<int> reds;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) reds.insert(exact.At(x, y)[0]);
  EXPECT_EQ((std::set<int>{101}), reds) << "an id colour blended, or a pixel not from its block";
}

TEST(ContactSheetTest, ASheetOfLargeFramesIsSmall) {
  Picture8 frame(1920, 1080, 3);
  std::vector<SheetRow> rows(8, SheetRow{"frame", SheetThumbnails({frame, frame, frame})});
  Picture8 sheet = ContactSheet({"beauty", "ids", "final"}, rows);
  EXPECT_LT(sheet.width, 1000);
  EXPECT_LE(sheet.bytes.size() * 4, ContactSheetBytes(8, 1920, 1080));
  // Unscaled, the 64 frames alone were 1.2 GB.
  EXPECT_LT(ContactSheetBytes(64, 1920, 1080), size_t(256) << 20);
}

TEST(ContactSheetTest, ALegendThatCannotShowEveryIdCountsTheRest) {
  std::vector<int> all;
  for (int id = 0; id <= 255; ++id) all.push_back(id);
  size_t shown = LegendIdsShown(all, 984);
  EXPECT_GT(shown, 10u);
  EXPECT_LT(shown, all.size());
  EXPECT_EQ(3u, LegendIdsShown({0, 2, 5}, 984));
  // The sheet with the count of the rest differs from one whose legend stops short silently:
  // the count is drawn after the last swatch shown.
  Picture8 frame(320, 240, 3);
  std::vector<SheetRow> rows(1, SheetRow{"frame 0", {frame, frame, frame}});
  Picture8 many = ContactSheet({"a", "b", "c"}, rows, all);
  std::vector<int> cut(all.begin(), all.begin() + shown);
  Picture8 fewer = ContactSheet({"a", "b", "c"}, rows, cut);
  ASSERT_EQ(many.width, fewer.width);
  EXPECT_NE(many.bytes, fewer.bytes) << "nothing says that " << all.size() - shown << " ids were left out";
}

}  // namespace
