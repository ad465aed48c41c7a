// The texture cache under a budget: four floors textured by tiled EXRs that host maketx made,
// whose tiles take about ten times the budget, render the same bytes as with a budget that
// holds them all, on one thread and on fifteen; the bounded render did drop tiles, and held no
// more than its budget and a tile a thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/run_host.h"
#include "host/temp_folder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
// After the implementation, whose zlib compressor it uses.
#include "fixtures/grey16_png.h"

namespace {

constexpr int kSide = 1024;
// Every tile of a 1024 x 1024 picture at every level, 64 x 64 texels of 4 floats: 256 + 64 +
// 16 + 4 + 1 tiles of the first five levels and one for each of the six smaller.
constexpr double kPictureBytes = 347.0 * 64 * 64 * 16;
constexpr int kBudgetMb = 8;
static_assert(kBudgetMb * 1048576.0 * 10 <= 4 * kPictureBytes,
              "a tenth of the pictures at most");  // about a tenth of the four pictures' 86.8 MB

// A picture of fine detail, different for each seed, so that every level differs.
void WritePicture(const std::string& path, unsigned seed, int side = kSide) {
  std::vector<unsigned char> rgb(size_t(side) * side * 3);
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i < rgb.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    int x = int(i / 3 % side), y = int(i / 3 / side);
    rgb[i] = static_cast<unsigned char>(((x ^ y) * (seed + 3) + (state >> 26)) & 0xff);
  }
  ASSERT_TRUE(stbi_write_png(path.c_str(), side, side, 3, rgb.data(), side * 3));
}

// Four floors, one a filter, textured by `file(i)` repeated `tiling` times along u and v.
std::string SceneText(const std::function<std::string(int)>& file, const char* tiling = "2") {
  std::string textures, materials, objects;
  const char* filters[] = {"bilinear", "trilinear", "nearest", "anisotropic"};
  for (int i = 0; i < 4; ++i) {
    std::string n = std::to_string(i);
    textures += std::string(i ? ",\n" : "") + "\"map" + n +
                "\": {\"class\": \"Bitmap\", \"params\": {\"filename\": \"" + file(i) +
                "\", \"tiling\": " + tiling + ", \"filter\": \"" + filters[i] + "\"}}";
    materials += std::string(i ? ",\n" : "") + "\"m" + n +
                 "\": {\"class\": \"Standard\", \"params\": {\"diffuseMap\": \"map" + n + "\"}}";
    objects += std::string(i ? ",\n" : "") + "{\"name\": \"floor" + n +
               "\", \"shape\": \"plane\", \"center\": [" + std::to_string(i % 2 * 4 - 2) + ", 0, " +
               std::to_string(i / 2 * -4 + 2) + "], \"size\": [4, 4], \"material\": \"m" + n +
               "\"}";
  }
  return "{\n\"image\": {\"width\": 400, \"height\": 300, \"samples\": 4},\n"
         "\"camera\": {\"position\": [0, 1.6, 4.5], \"target\": [0, 0, -1], \"fov\": 60},\n"
         "\"lights\": [{\"position\": [2, 5, 3], \"intensity\": 1}],\n"
         "\"textures\": {" +
         textures + "},\n\"materials\": {" + materials + "},\n\"objects\": [" + objects + "]\n}\n";
}

// The numbers after "texture cache:" in host render's output: tiles loaded and dropped, and
// the megabytes held at most.
bool CacheFigures(const std::string& out, unsigned long long* loaded, unsigned long long* dropped,
                  double* peakMb) {
  size_t at = out.find("texture cache:");
  if (at == std::string::npos) return false;
  unsigned long long texels = 0;
  double share = 0;
  return std::sscanf(out.c_str() + at,
                     "texture cache: %llu texels read, %lf of them from tiles held (%llu tiles "
                     "loaded, %llu dropped), at most %lf MB",
                     &texels, &share, loaded, dropped, peakMb) == 5;
}

TEST(TextureCacheTest, ABudgetOfATenthRendersTheBytesOfAnUnboundedOne) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  for (unsigned i = 0; i < 4; ++i) {
    std::string png = JoinPath(folder.Path(), "picture" + std::to_string(i) + ".png");
    WritePicture(png, i);
    std::string exr = JoinPath(folder.Path(), "picture" + std::to_string(i) + ".exr");
    RunResult made = RunHost("maketx \"" + png + "\" \"" + exr + "\"", folder.Path());
    ASSERT_EQ(0, made.exitCode) << made.problem << made.err;
  }
  std::string scene = JoinPath(folder.Path(), "floors.json");
  {
    FILE* f = std::fopen(scene.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string text = SceneText([](int i) { return "picture" + std::to_string(i) + ".exr"; });
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  const char* const files[] = {"beauty_0000.png", "final_0000.png", "frame_0000.exr"};
  std::vector<std::string> reference;
  for (int threads : {1, 15})
    for (int budget : {1024, kBudgetMb}) {
      std::string run = std::to_string(threads) + " threads, " + std::to_string(budget) + " MB";
      SCOPED_TRACE(run);
      std::string out =
          JoinPath(folder.Path(), "out_" + std::to_string(threads) + "_" + std::to_string(budget));
      RunResult rendered =
          RunHost("render \"" + scene + "\" --out \"" + out + "\" --threads " +
                      std::to_string(threads) + " --texture-memory " + std::to_string(budget),
                  folder.Path());
      ASSERT_EQ(0, rendered.exitCode) << rendered.problem << rendered.err;
      unsigned long long loaded = 0, dropped = 0;
      double peakMb = 0;
      ASSERT_TRUE(CacheFigures(rendered.out, &loaded, &dropped, &peakMb)) << rendered.out;
      if (budget == kBudgetMb) {
        EXPECT_GT(dropped, 0u) << "the bounded render must have dropped tiles";
        // A tile a thread beyond the budget while it loads; the figure is printed to 0.01 MB.
        EXPECT_LE(peakMb, kBudgetMb + threads * 64.0 / 1024 + 0.005) << rendered.out;
      } else {
        EXPECT_EQ(0u, dropped) << rendered.out;
      }
      for (size_t i = 0; i < sizeof files / sizeof *files; ++i) {
        std::string bytes = ReadFile(JoinPath(out, files[i]));
        ASSERT_FALSE(bytes.empty()) << files[i];
        if (reference.size() <= i) {
          reference.push_back(bytes);
          continue;
        }
        EXPECT_TRUE(bytes == reference[i]) << files[i] << " differs from 1 thread, 1024 MB";
      }
    }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A 640 x 640 PNG decoded whole holds 100 tiles of bytes at its first level and 44 of 16-bit
// words at its nine others (25 + 9 + 4 + 1 + ...): 2.94 MB, more than half of a 4 MB budget.
// Four Bitmaps read it, and the render warns once, with its name and figures, and renders the
// bytes it renders under a budget that holds it; the same picture made tiled by maketx (4.50 MB
// of tiles, all halves) is not warned of under the same budget.
TEST(TextureCacheTest, APictureDecodedWholeOverHalfTheBudgetIsWarnedOfOnce) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  std::string png = JoinPath(folder.Path(), "wall.png");
  WritePicture(png, 7, 640);
  RunResult made = RunHost("maketx \"" + png + "\" \"" + JoinPath(folder.Path(), "wall.exr") + "\"",
                           folder.Path());
  ASSERT_EQ(0, made.exitCode) << made.problem << made.err;
  const double wholeMb = (100.0 * 64 * 64 * 4 + 44.0 * 64 * 64 * 8) / 1048576;
  char figures[64];
  std::snprintf(figures, sizeof figures, "take %.2f MB of the texture cache's 4.00 MB", wholeMb);
  const std::string warning = "is decoded whole";

  std::vector<std::string> frames;
  for (const char* file : {"wall.png", "wall.exr"})
    for (int budget : {1024, 4}) {
      std::string run = std::string(file) + ", " + std::to_string(budget) + " MB";
      SCOPED_TRACE(run);
      std::string scene = JoinPath(folder.Path(), std::string(file) + ".json");
      {
        FILE* f = std::fopen(scene.c_str(), "wb");
        ASSERT_TRUE(f);
        std::string text = SceneText([&](int) { return std::string(file); });
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
      std::string out = JoinPath(folder.Path(), "out_" + run);
      RunResult rendered = RunHost("render \"" + scene + "\" --out \"" + out +
                                       "\" --texture-memory " + std::to_string(budget),
                                   folder.Path());
      ASSERT_EQ(0, rendered.exitCode) << rendered.problem << rendered.err;
      bool warned = std::string(file) == "wall.png" && budget == 4;
      if (warned) {
        EXPECT_EQ(1u, Count(rendered.err, warning)) << rendered.err;
        EXPECT_NE(std::string::npos, rendered.err.find("\"" + png + "\" " + warning))
            << rendered.err;
        EXPECT_NE(std::string::npos, rendered.err.find(figures)) << figures << "\n" << rendered.err;
        EXPECT_NE(std::string::npos, rendered.err.find("convert it with host maketx"))
            << rendered.err;
      } else {
        EXPECT_EQ(0u, Count(rendered.err, warning)) << rendered.err;
      }
      frames.push_back(ReadFile(JoinPath(out, "frame_0000.exr")));
      ASSERT_FALSE(frames.back().empty());
    }
  EXPECT_TRUE(frames[0] == frames[1]) << "the warned-of render differs from the one that holds it";
}

// A 16-bit picture's tiled file holds its values and its levels as 32-bit floats, exactly as the
// Bitmap reads them from the picture: read a tile at a time, it renders the picture's bytes at
// every filter (compared in the frame's EXR, whose floats would show any texel that differs).
TEST(TextureCacheTest, ASixteenBitPictureRendersTheSameFromItsTiledFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const int side = 300;  // not a power of two, and levels of odd sides
  std::vector<uint16_t> values(size_t(side) * side);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<uint16_t>((i * 2654435761u >> 7) & 0xffff);
  std::string png = JoinPath(folder.Path(), "mask16.png");
  ASSERT_TRUE(WriteGrey16Png(png, side, values));
  std::string exr = JoinPath(folder.Path(), "mask16.exr");
  RunResult made = RunHost("maketx \"" + png + "\" \"" + exr + "\"", folder.Path());
  ASSERT_EQ(0, made.exitCode) << made.problem << made.err;
  std::vector<std::string> beauty;
  for (const char* file : {"mask16.png", "mask16.exr"}) {
    SCOPED_TRACE(file);
    std::string scene = JoinPath(folder.Path(), std::string(file) + ".json");
    FILE* f = std::fopen(scene.c_str(), "wb");
    ASSERT_TRUE(f);
    // Magnified, so that every texel of the first level shows in some pixel.
    std::string text = SceneText([&](int) { return std::string(file); }, "0.25");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string out = JoinPath(folder.Path(), std::string("out_") + file);
    RunResult rendered = RunHost("render \"" + scene + "\" --out \"" + out + "\"", folder.Path());
    ASSERT_EQ(0, rendered.exitCode) << rendered.problem << rendered.err;
    beauty.push_back(ReadFile(JoinPath(out, "frame_0000.exr")));
    ASSERT_FALSE(beauty.back().empty());
  }
  EXPECT_TRUE(beauty[0] == beauty[1]) << "the tiled file renders otherwise than its picture";
}

}  // namespace
