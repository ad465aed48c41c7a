// `host matte` run as a person runs it: the listing of a rendered frame, a matte written, and for
// bad input (the command line, a file that is not an EXR, matte channels that lost their ids, a
// broken manifest, a name that is not there or is in two types) one clear error, its exit code
// and no picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "exr_file.h"
#include "host/run_host.h"
#include "host/temp_folder.h"
#include "host/test_files.h"
#include "host_paths.h"
#include "host/matte/exr_bytes.h"
#include "png_file.h"

namespace {

// A floor and a ball; the floor's material is called "floor" too.
const char kScene[] = R"({
  "image": {"width": 24, "height": 16, "samples": 4},
  "camera": {"position": [0, 1, 5], "target": [0, 0, 0]},
  "materials": {"floor": {"class": "Standard"}},
  "objects": [{"name": "floor", "shape": "plane", "size": [10, 10], "material": "floor"},
              {"name": "ball", "shape": "sphere", "center": [0, 0.5, 0], "radius": 0.6}]
})";

// Pixels of one matte layer whose channels are written as `type`, with `manifest`.
void WriteMatteFile(const std::string& path, ExrPixel type, const std::string& manifest) {
  ExrLayout layout;
  layout.width = 4;
  layout.height = 2;
  for (const char* c : {"R", "G", "B", "A"})
    layout.channels.push_back({std::string("CryptoObject00.") + c, type, [](int, float* row) {
                                 for (int x = 0; x < 4; ++x) row[x] = 0.25f;
                               }});
  layout.attributes.push_back(ExrString("cryptomatte/3ae39a5/name", "CryptoObject"));
  layout.attributes.push_back(ExrString("cryptomatte/3ae39a5/manifest", manifest));
  Failure failure;
  ASSERT_TRUE(WriteExrFile(path, layout, &failure)) << failure.message;
}

class MatteCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    WriteFile(JoinPath(scratch.Path(), "scene.json"), kScene);
    for (const char* extra : {"", " --no-mattes"}) {
      std::string out = JoinPath(scratch.Path(), *extra ? "plain" : "frames");
      RunResult run = RunHost("render " + Quoted(JoinPath(scratch.Path(), "scene.json")) +
                                  " --out " + Quoted(out) + extra,
                              scratch.Path());
      ASSERT_EQ(0, run.exitCode) << run.err;
    }
    frame = JoinPath(JoinPath(scratch.Path(), "frames"), "frame_0000.exr");
  }

  RunResult Matte(const std::string& args) { return RunHost("matte " + args, scratch.Path()); }

  TempFolder scratch;
  std::string frame;
};

TEST_F(MatteCommandTest, ListsTheTypesAndNamesAndWritesAMatte) {
  RunResult list = Matte(Quoted(frame));
  EXPECT_EQ(0, list.exitCode) << list.err;
  for (const char* line :
       {"CryptoObject (cryptomatte/3ae39a5, 6 ranks): 2 names\n",
        "CryptoMaterial (cryptomatte/be359d6, 6 ranks): 2 names\n", "  42c9679f  default\n",
        "CryptoGBufferId (cryptomatte/565fec5, 6 ranks): 0 names\n"})
    EXPECT_NE(std::string::npos, list.out.find(line))
        << "expected: " << line << "out: " << list.out;

  std::string png = JoinPath(scratch.Path(), "ball.png");
  RunResult ball = Matte(Quoted(frame) + " ball --out " + Quoted(png));
  EXPECT_EQ(0, ball.exitCode) << ball.err;
  EXPECT_NE(std::string::npos, ball.out.find("matte of 1 name: ")) << ball.out;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(png.c_str()));

  RunResult plain = Matte(Quoted(JoinPath(JoinPath(scratch.Path(), "plain"), "frame_0000.exr")));
  EXPECT_EQ(0, plain.exitCode) << plain.err;
  EXPECT_NE(std::string::npos, plain.out.find(": no mattes\n")) << plain.out;
}

// --names takes the render view's copied text; --type says which type a bare name is of, so
// that "floor", an object and a material both, needs no type written before it.
TEST_F(MatteCommandTest, NamesAsTextWithTheirTypeAreTheMattesOfThoseNames) {
  struct Case {
    std::string given, same;
  } cases[] = {
      {"--type object --names \"\\\"floor\\\", \\\"ball\\\"\"", "CryptoObject/floor CryptoObject/ball"},
      {"--type CryptoMaterial --names floor", "CryptoMaterial/floor"},
      {"--names \"ball, \\\"CryptoMaterial/floor\\\"\"", "ball CryptoMaterial/floor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string a = JoinPath(scratch.Path(), "a.png"), b = JoinPath(scratch.Path(), "b.png");
    RunResult given = Matte(Quoted(frame) + " " + c.given + " --out " + Quoted(a));
    ASSERT_EQ(0, given.exitCode) << given.err;
    RunResult same = Matte(Quoted(frame) + " " + c.same + " --out " + Quoted(b));
    ASSERT_EQ(0, same.exitCode) << same.err;
    EXPECT_EQ(ReadFile(a), ReadFile(b));
    EXPECT_FALSE(ReadFile(a).empty());
  }
}

TEST_F(MatteCommandTest, BadInputIsOneClearErrorAndNoPicture) {
  std::string junk = JoinPath(scratch.Path(), "junk.exr");
  WriteFile(junk, "not a picture at all");
  std::string halves = JoinPath(scratch.Path(), "halves.exr");
  WriteMatteFile(halves, ExrPixel::kHalf, R"({"box":"0a4a777b"})");
  std::string broken = JoinPath(scratch.Path(), "broken.exr");
  WriteMatteFile(broken, ExrPixel::kFloat, R"({"box": 12})");
  std::string missingFolder = JoinPath(JoinPath(scratch.Path(), "gone"), "m.png");
  struct Case {
    std::string args;
    int exitCode;
    std::vector<std::string> errParts;
  } cases[] = {
      {"", 2, {"host matte: no EXR file given", "usage: host matte FILE.exr"}},
      {Quoted(frame) + " ball --out", 2, {"--out needs a value"}},
      {Quoted(frame) + " ball --bogus", 2, {"unknown option \"--bogus\""}},
      {Quoted(JoinPath(scratch.Path(), "none.exr")), 1, {"none.exr: cannot open the file"}},
      {Quoted(junk), 1, {"junk.exr: not an OpenEXR file"}},
      {Quoted(halves) + " box",
       1,
       {"halves.exr: channel CryptoObject00.A is not a 32-bit float channel: its ids are lost"}},
      {Quoted(broken) + " box",
       1,
       {"broken.exr: CryptoObject: the manifest's id of \"box\" is 12, not 8 lowercase hex digits"}},
      {Quoted(frame) + " moon",
       2,
       {"no matte is named \"moon\"; the names are: ", "CryptoObject/ball",
        "CryptoMaterial/floor"}},
      {Quoted(frame) + " floor",
       2,
       {"\"floor\" names a matte of more than one type: write CryptoObject/floor or "
        "CryptoMaterial/floor"}},
      {Quoted(frame) + " --type shape --names ball", 2,
       {"--type shape: a matte type is object, material or id"}},
      {Quoted(frame) + " --names \"\\\"ball\"", 2,
       {"--names \"ball: character 1: the quote opened here is not closed"}},
      {Quoted(frame) + " --type id --names ball", 2, {"no matte is named \"CryptoGBufferId/ball\""}},
      {Quoted(frame) + " ball --out " + Quoted(missingFolder), 4, {"m.png"}},
      {Quoted(frame) + " ball --out " + Quoted(scratch.Path()), 2, {"is a folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    bool choosesOut = c.args.find("--out") != std::string::npos;
    RunResult run = Matte(
        choosesOut ? c.args : c.args + " --out " + Quoted(JoinPath(scratch.Path(), "no.png")));
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_EQ("", run.out);
    for (const std::string& part : c.errParts)
      EXPECT_NE(std::string::npos, run.err.find(part))
          << "expected: " << part << "\nerr: " << run.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA(JoinPath(scratch.Path(), "no.png").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(missingFolder.c_str()));
  }
}

// "K of N pixels covered" counts the pixels of the picture written: a coverage too small to
// show is not covered, one past 1 is white.
TEST_F(MatteCommandTest, CountsThePixelsOfThePictureItWrites) {
  const float coverage[] = {0.001f, 0.5f, 1.5f, 0.0f, 0.2f, 1.0f};
  ExrBytesLayout l;
  l.width = 3;
  l.height = 2;
  for (const char* c : {"A", "B", "G", "R"})
    l.channels.push_back({std::string("CryptoObject00.") + c, kExrFloat});
  l.attributes = {{"cryptomatte/3ae39a5/name", "string", "CryptoObject"},
                  {"cryptomatte/3ae39a5/manifest", "string", R"({"ball":"645d3bc4"})"}};
  l.value = [&](size_t c, int x, int y) -> uint32_t {
    uint32_t bits = 0;
    if (c == 3) bits = 0x645d3bc4;
    if (c == 2) std::memcpy(&bits, &coverage[y * 3 + x], 4);
    return bits;
  };
  std::string exr = JoinPath(scratch.Path(), "six.exr");
  WriteFile(exr, MakeExrBytes(l).bytes);
  std::string png = JoinPath(scratch.Path(), "six.png");
  RunResult run = Matte(Quoted(exr) + " ball --out " + Quoted(png));
  ASSERT_EQ(0, run.exitCode) << run.err;

  Picture8 picture;
  Failure failure;
  ASSERT_TRUE(ReadPng(png, &picture, &failure)) << failure.message;
  ASSERT_EQ(3, picture.width);
  ASSERT_EQ(2, picture.height);
  ASSERT_EQ(1, picture.channels);
  size_t covered = 0;
  for (size_t i = 0; i < 6; ++i) {
    int want = int(std::min(1.0f, coverage[i]) * 255.0f + 0.5f);
    EXPECT_EQ(want, picture.bytes[i]) << "pixel " << i << " of coverage " << coverage[i];
    covered += picture.bytes[i] != 0;
  }
  EXPECT_EQ(4u, covered);
  EXPECT_NE(std::string::npos,
            run.out.find(": " + std::to_string(covered) + " of 6 pixels covered; written to "))
      << run.out;
}

}  // namespace
