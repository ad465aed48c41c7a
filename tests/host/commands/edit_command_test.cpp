// `host edit`, run as a separate process: the picture it writes, and one clear message for
// each fault with nothing written.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/run_host.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"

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

}  // namespace
