// `host edit`, run as a separate process: the picture it writes, and one clear message for
// each fault with nothing written.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_memory.h"
#include "host/run_host.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "png_file.h"

namespace {

const char kScene[] = R"({"textures": {
  "masked": {"class": "Orvanti", "params": {"map": "checker", "mask": "clouds"}},
  "checker": {"class": "Checker"},
  "clouds": {"class": "Noise"}}})";

// The width and height from a PNG file's header; 0 when it is no PNG.
void PngSize(const std::string& path, unsigned* width, unsigned* height) {
  std::string bytes = ReadBytes(path);
  *width = *height = 0;
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return;
  auto word = [&bytes](size_t at) {
    return (unsigned(uint8_t(bytes[at])) << 24) | (unsigned(uint8_t(bytes[at + 1])) << 16) |
           (unsigned(uint8_t(bytes[at + 2])) << 8) | unsigned(uint8_t(bytes[at + 3]));
  };
  *width = word(16);
  *height = word(20);
}

TEST(EditCommand, WritesAPictureOfTheEditor) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  std::string scene = JoinPath(scratch.Path(), "scene.json");
  std::string shot = JoinPath(scratch.Path(), "editor.png");
  WriteFile(scene, kScene);
  RunResult run = RunHost("edit " + Quoted(scene) + " --texture masked --screenshot " +
                              Quoted(shot),
                          scratch.Path());
  ASSERT_EQ("", run.problem);
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("editor.png written")) << run.out;
  unsigned width, height;
  PngSize(shot, &width, &height);
  // The rollup alone is 217 by 182 dialog units; the swatch and the title bar come above it.
  EXPECT_GT(width, 300u);
  EXPECT_GT(height, 350u);
}

// Without --texture the editor opens the first Orvanti texture, or the first texture when the
// scene has none; --frame picks the frame.
TEST(EditCommand, OpensTheTextureTheUserCameForAtTheFrameAsked) {
  const struct {
    const char* what;
    const char* scene;
    const char* args;
    const char* shows;
  } cases[] = {
      {"an Orvanti texture after others",
       R"({"textures": {"ramp": {"class": "Gradient"}, "tagger": {"class": "Orvanti"}}})", "",
       "tagger at frame 0"},
      {"no Orvanti texture", R"({"textures": {"ramp": {"class": "Gradient"}, "dots": {"class": "Noise"}}})",
       "", "ramp at frame 0"},
      {"a texture named", R"({"textures": {"ramp": {"class": "Gradient"}, "tagger": {"class": "Orvanti"}}})",
       "--texture ramp", "ramp at frame 0"},
      {"a frame", R"({"frames": {"start": 2, "end": 6}, "textures": {"tagger": {"class": "Orvanti"}}})",
       "--frame 5", "tagger at frame 5"},
      {"the first frame by default",
       R"({"frames": {"start": 2, "end": 6}, "textures": {"tagger": {"class": "Orvanti"}}})", "",
       "tagger at frame 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch;
    ASSERT_TRUE(scratch.Created());
    std::string scene = JoinPath(scratch.Path(), "scene.json");
    std::string shot = JoinPath(scratch.Path(), "editor.png");
    WriteFile(scene, c.scene);
    RunResult run = RunHost("edit " + Quoted(scene) + " " + c.args + " --screenshot " + Quoted(shot),
                            scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find(std::string("): ") + c.shows + "\n")) << run.out;
  }
}

TEST(EditCommand, EachFaultIsOneMessage) {
  struct Case {
    const char* what;
    std::string args;  // @scene and @shot stand for the files
    int exitCode;
    const char* errPart;
  };
  const Case cases[] = {
      {"no scene", "", 2, "no scene file given\nusage: host edit SCENE"},
      {"two scenes", "@scene other.json", 2, "one scene file only, not also other.json"},
      {"option without value", "@scene --texture", 2, "--texture needs a value"},
      {"unknown option", "@scene --colour red", 2, "unknown option --colour"},
      {"picture not named .png", "@scene --screenshot shot.jpg", 2,
       "--screenshot shot.jpg: the picture is written as PNG; name it FILE.png"},
      {"missing scene", "absent.json --screenshot @shot", 1, "absent.json: cannot read"},
      {"unknown texture", "@scene --texture tagger --screenshot @shot", 2,
       "no texture named \"tagger\"; the scene has masked, checker, clouds"},
      {"frame outside the scene", "@scene --frame 3 --screenshot @shot", 2,
       "--frame 3 is not a frame of the scene, which runs from 0 to 0"},
      {"frame that is no number", "@scene --frame last --screenshot @shot", 2,
       "--frame last is not a frame of the scene"},
      {"picture in a missing folder", "@scene --screenshot @nowhere", 4,
       "folder.png: cannot create the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch;
    ASSERT_TRUE(scratch.Created());
    std::string scene = JoinPath(scratch.Path(), "scene.json");
    std::string shot = JoinPath(scratch.Path(), "editor.png");
    WriteFile(scene, kScene);
    std::string args = c.args;
    auto replace = [&args](const std::string& token, const std::string& by) {
      size_t at = args.find(token);
      if (at != std::string::npos) args.replace(at, token.size(), by);
    };
    replace("@scene", Quoted(scene));
    replace("@shot", Quoted(shot));
    replace("@nowhere", Quoted(JoinPath(scratch.Path(), "no\\such\\folder.png")));
    RunResult run = RunHost("edit " + args, scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.errPart)) << "err:\n" << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(shot.c_str())) << "no picture";
  }
}

// The budget that the editor's last line says its texture cache had, and the most it held, in
// MB; -1 when it says none.
double BudgetShown(const std::string& out) {
  size_t at = out.find("MB held of ");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 11);
}
double MostHeldShown(const std::string& out) {
  size_t at = out.find("at most ", out.find("texture cache: "));
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 8);
}

// A value of --texture-memory that host render refuses is refused by host edit with the same
// words, before anything opens.
TEST(EditCommand, RefusesATextureBudgetAsRenderDoes) {
  TempFolder scratch;
  ASSERT_TRUE(scratch.Created());
  std::string scene = JoinPath(scratch.Path(), "scene.json");
  std::string shot = JoinPath(scratch.Path(), "editor.png");
  WriteFile(scene, kScene);
  for (const char* value : {"2945", "3", "0", "-8", "lots", "16MB", "12.5", "\"\""}) {
    SCOPED_TRACE(value);
    std::string option = std::string(" --texture-memory ") + value;
    RunResult render = RunHost("render " + Quoted(scene) + option, scratch.Path());
    RunResult edit =
        RunHost("edit " + Quoted(scene) + option + " --screenshot " + Quoted(shot), scratch.Path());
    ASSERT_EQ("", render.problem);
    ASSERT_EQ("", edit.problem);
    EXPECT_EQ(2, render.exitCode) << render.err;
    EXPECT_EQ(2, edit.exitCode) << edit.err;
    std::string wanted = "--texture-memory \"" + std::string(value[0] == '"' ? "" : value) +
                         "\": expected megabytes, a whole number from 4 to 2944\n";
    EXPECT_EQ(0u, render.err.find("host render: " + wanted)) << render.err;
    EXPECT_EQ(0u, edit.err.find("host edit: " + wanted)) << edit.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(shot.c_str())) << "no picture";
  }
}

// The budget given, or the default that the render view's frames leave, is the one that the
// texture cache holds its tiles within; one that does not fit beside those frames is refused.
TEST(EditCommand, TheTextureCacheHasTheBudgetOfTheRenderViewsMemory) {
  // A frame of about 600 MB: three of them, as the view holds, and one more kept for reuse
  // leave less than the 1024 MB a smaller scene's cache gets.
  GBufferLayout layout;
  size_t pixelBytes = FrameBytes({1, 1, 1, layout});
  int side = static_cast<int>(std::sqrt(600.0 * 1048576 / double(pixelBytes)));
  size_t frameBytes = FrameBytes({side, side, 1, layout});
  double leftMb = (double(kRenderMemory) - 4.0 * double(frameBytes)) / 1048576;
  ASSERT_GT(leftMb, 4);
  ASSERT_LT(leftMb, 1024);
  std::string large = R"({"image": {"width": )" + std::to_string(side) + R"(, "height": )" +
                      std::to_string(side) +
                      R"(, "samples": 1}, "textures": {)"
                      R"("masked": {"class": "Orvanti", "params": {"map": "checker"}},)"
                      R"("checker": {"class": "Checker"}}})";
  // A tiled picture of 2048 x 2048 texels, whose tiles the Bitmap reads as the editor uses them.
  std::string photo =
      R"({"textures": {"photo": {"class": "Bitmap", "params": {"filename": "picture.exr"}}}})";
  // A PNG of 640 x 640, decoded whole: 2.94 MB of tiles (100 of bytes at its first level, 44
  // of 16-bit words at its nine others).
  std::string whole =
      R"({"textures": {"photo": {"class": "Bitmap", "params": {"filename": "small.png"}}}})";
  const struct {
    const char* what;
    std::string scene;
    const char* option;
    int exitCode;
    double budgetMb;   // as the editor says it; for a refusal, nothing is said
    double heldMb[2];  // the least and most held that the editor may say
    std::vector<std::string> errParts;
  } cases[] = {
      {"the default of a small scene", kScene, "", 0, 1024, {0, 0}, {}},
      {"a budget given", kScene, "--texture-memory 16", 0, 16, {0, 0}, {}},
      {"the default beside large frames", large, "", 0, leftMb, {0, 0}, {}},
      {"a budget given beside large frames", large, "--texture-memory 100", 0, 100, {0, 0}, {}},
      {"a budget that does not fit beside them",
       large,
       "--texture-memory 1200",
       4,
       -1,
       {-1, -1},
       {"scene.json: the render view's " + std::to_string(side) + " x " + std::to_string(side) +
            " pixels with shape mattes of 6 ranks take ",
        " a frame, 3 frames in flight, and the texture cache 1.17 GB (--texture-memory); a "
        "render has 2.88 GB"}},
      {"the most a render has, beside a small frame",
       kScene,
       "--texture-memory 2944",
       4,
       -1,
       {-1, -1},
       {"and the texture cache 2.88 GB (--texture-memory)"}},
      // Held whole under the default, and within a budget smaller than it (a tile more at most).
      {"a picture within the default", photo, "", 0, 1024, {4.5, 1024}, {}},
      {"a picture larger than the budget", photo, "--texture-memory 4", 0, 4, {3, 4.1}, {}},
      {"a picture decoded whole over half the budget",
       whole,
       "--texture-memory 4",
       0,
       4,
       {2.93, 4.1},
       {"small.png\" is decoded whole, and its tiles take 2.94 MB of the texture cache's 4.00 MB",
        "convert it with host maketx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch;
    ASSERT_TRUE(scratch.Created());
    std::string scene = JoinPath(scratch.Path(), "scene.json");
    std::string shot = JoinPath(scratch.Path(), "editor.png");
    WriteFile(scene, c.scene);
    if (c.scene == photo) {
      Picture8 picture(2048, 2048, 3);
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
          picture.At(x, y)[0] = uint8_t(x), picture.At(x, y)[1] = uint8_t(y);
      Failure failure;
      std::string png = JoinPath(scratch.Path(), "picture.png");
      ASSERT_TRUE(WritePng(png, picture, &failure)) << failure.message;
      RunResult made =
          RunHost("maketx " + Quoted(png) + " " + Quoted(JoinPath(scratch.Path(), "picture.exr")),
                  scratch.Path());
      ASSERT_EQ(0, made.exitCode) << made.problem << made.err;
    }
    if (c.scene == whole) {
      Picture8 picture(640, 640, 3);
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) picture.At(x, y)[0] = uint8_t(x ^ y);
      Failure failure;
      ASSERT_TRUE(WritePng(JoinPath(scratch.Path(), "small.png"), picture, &failure))
          << failure.message;
    }
    RunResult run = RunHost(
        "edit " + Quoted(scene) + " " + c.option + " --screenshot " + Quoted(shot), scratch.Path());
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_NEAR(c.budgetMb, BudgetShown(run.out), 0.005) << run.out;
    EXPECT_GE(MostHeldShown(run.out), c.heldMb[0]) << run.out;
    EXPECT_LE(MostHeldShown(run.out), c.heldMb[1]) << run.out;
    for (const std::string& part : c.errParts)
      EXPECT_NE(std::string::npos, run.err.find(part)) << run.err;
    if (c.errParts.empty()) {
      EXPECT_EQ("", run.err);
    }
  }
}

}  // namespace
