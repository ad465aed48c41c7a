// The frame's memory model: the parts docs/scene-format.md shows are the ones the check before
// rendering adds up, and the largest frames the docs name are where the check draws its line.
#include "frame_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "test_files.h"

namespace {

const GBufferLayout kShapeMattes{6, true}, kNoMattes{6, false}, kTwoRanks{2, true};

std::string Docs() { return ReadFile(ORVANTI_DOCS_DIR "/scene-format.md"); }

TEST(FrameMemoryTest, TheDocsShowTheModelsParts) {
  std::string docs = Docs();
  ASSERT_FALSE(docs.empty());
  std::vector<FramePart> wide = FrameParts(kShapeMattes, 16), lean = FrameParts(kNoMattes, 16),
                         twoRanks = FrameParts(kTwoRanks, 16);
  ASSERT_EQ(wide.size(), lean.size());
  size_t wideTotal = 0, leanTotal = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    EXPECT_EQ(lean[i].perPixel, twoRanks[i].perPixel) << wide[i].what;
    EXPECT_EQ(0u, wide[i].perSample) << "the docs show no bytes a sample";
    std::string row = std::string("| ") + wide[i].what + " | " + std::to_string(wide[i].perPixel) +
                      " | " + std::to_string(lean[i].perPixel) + " |";
    EXPECT_NE(std::string::npos, docs.find(row)) << row;
    wideTotal += wide[i].perPixel;
    leanTotal += lean[i].perPixel;
  }
  std::string total = "| a frame, per pixel | " + std::to_string(wideTotal) + " | " +
                      std::to_string(leanTotal) + " |";
  EXPECT_NE(std::string::npos, docs.find(total)) << total;
  EXPECT_EQ(wideTotal * 100 * 50, FrameBytes({100, 50, 16, kShapeMattes}));
}

TEST(FrameMemoryTest, TheLargestFramesTheDocsNameAreWhereTheCheckDrawsItsLine) {
  std::string docs = Docs();
  for (const GBufferLayout& layout : {kShapeMattes, kNoMattes}) {
    size_t perPixel = FrameBytes({1, 1, 16, layout});
    int side = static_cast<int>(std::floor(std::sqrt(double(kRenderMemory) / perPixel)));
    std::string named = std::to_string(side) + " × " + std::to_string(side);
    EXPECT_NE(std::string::npos, docs.find(named)) << named;
    EXPECT_EQ("", RenderMemoryProblem({side, side, 16, layout}, 1, 0, 0, 0)) << side;
    EXPECT_NE("", RenderMemoryProblem({side + 1, side + 1, 16, layout}, 1, 0, 0, 0)) << side + 1;
    for (int height : {8192, 4096})
      EXPECT_NE("", RenderMemoryProblem({8192, height, 1, layout}, 1, 0, 0, 0)) << height;
  }
  // Frames in flight and the sheet count too.
  EXPECT_EQ("", RenderMemoryProblem({2000, 2000, 16, kShapeMattes}, 1, 0, 0, 0));
  EXPECT_NE("", RenderMemoryProblem({2000, 2000, 16, kShapeMattes}, 4, 0, 0, 0));
  EXPECT_NE("", RenderMemoryProblem({2000, 2000, 16, kShapeMattes}, 1, size_t(5) << 29, 0, 0));
  EXPECT_EQ(
      "4096 x 4096 pixels with shape mattes of 6 ranks take 3.62 GB a frame; a render has "
      "2.88 GB (see docs/scene-format.md for the sizes that fit)",
      RenderMemoryProblem({4096, 4096, 6, kShapeMattes}, 1, 0, 0, 0));
  // 4096 x 4096 at 4 samples renders: a pixel keeps no more ranks than it has samples.
  EXPECT_EQ("", RenderMemoryProblem({4096, 4096, 4, kShapeMattes}, 1, 0, 0, 0));
  EXPECT_EQ(FrameBytes({10, 10, 16, kShapeMattes}) - 100 * 3 * 5 * 8,
            FrameBytes({10, 10, 1, kShapeMattes}));
}

// What the scene holds counts beside its frames, past what the budget keeps for a scene: up to
// the allowance it changes nothing, past it a frame that fits alone is refused when the scene
// fills the rest, and the message names the scene's share. Meshes and scene add up.
TEST(FrameMemoryTest, TheScenesOwnMemoryCountsPastItsAllowance) {
  FrameShape shape{1000, 1000, 4, kShapeMattes};
  size_t spare = RenderSpareBytes(shape, 1, 0, 0, 0);
  ASSERT_GT(spare, size_t(0));
  EXPECT_EQ(spare, RenderSpareBytes(shape, 1, 0, 0, 0, kSceneAllowance));
  EXPECT_EQ(spare - 1000, RenderSpareBytes(shape, 1, 0, 0, 0, kSceneAllowance + 1000));
  EXPECT_EQ("", RenderMemoryProblem(shape, 1, 0, 0, 0, kSceneAllowance + spare));
  EXPECT_EQ(0u, RenderSpareBytes(shape, 1, 0, 0, 0, kSceneAllowance + spare));
  std::string problem = RenderMemoryProblem(shape, 1, 0, 0, 0, kSceneAllowance + spare + 1);
  EXPECT_NE(std::string::npos, problem.find(", and the scene ")) << problem;
  EXPECT_NE(std::string::npos, problem.find(" beyond the 64.0 MB a scene may take")) << problem;
  EXPECT_NE("", RenderMemoryProblem(shape, 1, 0, spare / 2, 0, kSceneAllowance + spare / 2 + 2));
}

// A frame beyond what a 32-bit size counts is never taken for a small one: 8192 x 2260 pixels
// of 232 bytes are 2^32 + 256 KB, which a wrapped product would call 256 KB.
TEST(FrameMemoryTest, AFrameBeyondTheAddressSpaceCountsAsTheMost) {
  const struct {
    int width, height;
    GBufferLayout layout;
  } cases[] = {{8192, 2260, kShapeMattes}, {8192, 8192, kShapeMattes}, {8192, 8192, kNoMattes}};
  for (const auto& c : cases)
    EXPECT_EQ(SIZE_MAX, FrameBytes({c.width, c.height, 16, c.layout}))
        << c.width << " x " << c.height;
  EXPECT_EQ(size_t(4096) * 4096 * FrameBytes({1, 1, 4, kShapeMattes}),
            FrameBytes({4096, 4096, 4, kShapeMattes}));
}

}  // namespace
