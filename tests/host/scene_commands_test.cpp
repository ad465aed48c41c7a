// `host save`, `host info` and `host render` of a binary scene file, run as a person runs them:
// a text scene saved as binary renders the same pictures, info lists every object and the
// classes that are missing, and every failure is one message that leaves files as they were.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "host_paths.h"
#include "png_file.h"
#include "run_host.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

// Runs the host program on scene files in a temporary folder and judges it by its exit code, its
// printed text and the files it leaves. The fixture writes this small scene as JSON before each
// test. Tests then save it as binary and hand that file to the next command, so a failed save
// stops the test before later checks can mislead. The scene's values come back in those checks:
// the Threshold keys at frames 0 and 1, the texture used as another's mask, and the size of two
// numbers.
const char kScene[] = R"({
  "image": {"width": 32, "height": 24, "samples": 1},
  "frames": {"start": 0, "end": 1},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "textures": {
    "ramp": {"class": "Gradient"},
    "tagger": {"class": "Orvanti",
               "params": {"mask": "ramp", "MaterialID": 5,
                          "Threshold": {"keys": [[0, 0.5], [1, 0.25]]}}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3, "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [1.5, 1], "material": "wall"}]
})";

// Each test gets a new fixture object, so its files are written anew and no test depends on what
// another one saved or damaged.
class SceneCommandsTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. Only the JSON scene is written;
  // `binary` is just a path until a test saves or writes to it.
  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    json = JoinPath(scratch.Path(), "scene.json");
    binary = JoinPath(scratch.Path(), "scene.orv");
    WriteFile(json, kScene);
  }
  // Checks only that the run itself had no problem; the exit code is left to the caller, since
  // some tests expect it to be nonzero. It uses EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  RunResult Host(const std::string& args) {
    RunResult run = RunHost(args, scratch.Path());
    EXPECT_EQ("", run.problem);
    return run;
  }

  TempFolder scratch;
  std::string json, binary;
};

TEST_F(SceneCommandsTest, SavedAsBinaryItRendersTheSamePictures) {
  RunResult save = Host("save " + Quoted(json) + " " + Quoted(binary));
  ASSERT_EQ(0, save.exitCode) << save.err;
  EXPECT_NE(std::string::npos, save.out.find("12 objects")) << save.out;
  // compare gives 0 when the first eight bytes are exactly this mark, which shows that the output
  // is binary and not JSON under another name.
  ASSERT_EQ(0, ReadBytes(binary).compare(0, 8, "ORVSCENE"));

  TempFolder fromText, fromBinary;
  ASSERT_EQ(0, Host("render " + Quoted(json) + " --out " + Quoted(fromText.Path())).exitCode);
  RunResult render = Host("render " + Quoted(binary) + " --out " + Quoted(fromBinary.Path()));
  ASSERT_EQ(0, render.exitCode) << render.err;
  // Both frames are compared because Threshold goes from 0.5 at frame 0 to 0.25 at frame 1, so a
  // lost key could show in one picture and not in the other.
  for (const char* picture : {"id_0000.png", "id_0001.png", "beauty_0001.png", "final_0001.png"}) {
    std::string a = ReadBytes(JoinPath(fromText.Path(), picture));
    // Two empty strings would compare equal, so the first picture must have content before the
    // comparison proves anything.
    EXPECT_FALSE(a.empty()) << picture;
    EXPECT_EQ(a, ReadBytes(JoinPath(fromBinary.Path(), picture))) << picture;
  }
}

// What `host info` says of a scene, without its first line, which names the file.
std::string InfoBody(const RunResult& info) { return info.out.substr(info.out.find('\n') + 1); }

TEST_F(SceneCommandsTest, SavedAsJsonFromBinaryItIsTheSameScene) {
  std::string back = JoinPath(scratch.Path(), "back.json");
  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(binary)).exitCode);
  RunResult save = Host("save " + Quoted(binary) + " " + Quoted(back));
  ASSERT_EQ(0, save.exitCode) << save.err;
  RunResult original = Host("info " + Quoted(json)), reread = Host("info " + Quoted(back));
  ASSERT_EQ(0, reread.exitCode) << reread.err << ReadFile(back);
  EXPECT_EQ(InfoBody(original), InfoBody(reread)) << ReadFile(back);
  // Looks for the keys in the JSON itself, since the comparison above sees only what info prints
  // about each file.
  EXPECT_NE(std::string::npos, ReadFile(back).find("\"Threshold\": {\"keys\": [[0, 0.5], [1, 0.25]]}"))
      << ReadFile(back);
}

// Saved as JSON beside itself a file keeps its bytes; into another folder only its relative
// image path changes, so that it still names the image.
TEST_F(SceneCommandsTest, SavedAsJsonTheTextIsKeptAndImagePathsFollowTheFolder) {
  // The line break and the three spaces before "tiling" are deliberate: a writer that formatted
  // the scene anew would lose them and fail the byte comparison.
  const std::string text = R"({"textures": {"photo": {"class": "Bitmap",
      "params": {"filename": "pic.png",   "tiling": 2}}}})";
  WriteFile(json, text);
  Picture8 picture(2, 2, 3);
  Failure failure;
  ASSERT_TRUE(WritePng(JoinPath(scratch.Path(), "pic.png"), picture, &failure)) << failure.message;
  std::string copy = JoinPath(scratch.Path(), "copy.json");
  std::string deeper = JoinPath(JoinPath(scratch.Path(), "sub"), "scene.json");
  // The folder must exist before the save, because saving into a missing folder is an error, as
  // the failure test below expects.
  ASSERT_TRUE(CreateDirectoryA(JoinPath(scratch.Path(), "sub").c_str(), nullptr));

  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(copy)).exitCode);
  EXPECT_EQ(text, ReadBytes(copy));
  RunResult save = Host("save " + Quoted(json) + " " + Quoted(deeper));
  ASSERT_EQ(0, save.exitCode) << save.err;
  std::string moved = text;
  // Replaces the 7 characters of pic.png, so the expected text differs from the source by the
  // added "../" and nothing else.
  moved.replace(moved.find("pic.png"), 7, "../pic.png");
  EXPECT_EQ(moved, ReadBytes(deeper));
  // Loading the moved scene from its new folder tests the rewritten path in use, beyond its
  // spelling.
  RunResult info = Host("info " + Quoted(deeper));
  EXPECT_EQ(0, info.exitCode) << info.err;
  // RemoveDirectoryA removes only empty folders, so the scene file has to go first.
  DeleteFileA(deeper.c_str());
  RemoveDirectoryA(JoinPath(scratch.Path(), "sub").c_str());
}

TEST_F(SceneCommandsTest, InfoListsObjectsParametersAndMissingClasses) {
  ASSERT_EQ(0, Host("save " + Quoted(json) + " " + Quoted(binary)).exitCode);
  RunResult info = Host("info " + Quoted(binary));
  ASSERT_EQ(0, info.exitCode) << info.err;
  // Parts with leading spaces and a final line break pin down a whole value: size was given as 1.5
  // and 1, and must be listed with a third number, 1.
  for (const char* part :
       {"32x24, 1 sample, frames 0 to 1", "texture \"tagger\": object 3",
        "objects, 12:", "Orvanti (0x28bf542c, 0x27ea524f), texture map", "Standard", "Gradient",
        "block 0 \"orvt_parameters\" of object 3", "MaterialID = 5", "mask = object 2",
        "1 camera (0x5e7a0002, 0x0c1d2e02), scene element", "block 0 \"camera\" of object 1",
        "      position = (0, 0, 5)\n", "block 0 \"shape\" of object 5",
        "      size = (1.5, 1, 1)\n", "references 0: object 11, 1: object 4",
        "Threshold = 0.5; keys: frame 0 0.5, frame 1 0.25", "missing classes: none"})
    EXPECT_NE(std::string::npos, info.out.find(part)) << part << "\n" << info.out;

  // The same file as a host without the Orvanti class sees it: the texture and its block are
  // kept and listed as missing, the rest of the scene still renders.
  std::string bytes = ReadBytes(binary);
  // The bytes are in little-endian order, lowest first. The array has no terminating NUL, so the
  // strings made from it are given the length 4.
  const char id[] = {'\x2c', '\x54', '\xbf', '\x28'};  // the class ID's first word, 0x28bf542c
  // Changes every place that holds the ID, so the texture and its parameter block lose their class
  // together. Raising the lowest byte from 2c to 2d gives 0x28bf542d, the ID expected below.
  for (size_t at = bytes.find(std::string(id, 4)); at != std::string::npos;
       at = bytes.find(std::string(id, 4), at + 4))
    bytes[at] = '\x2d';
  std::string unknown = JoinPath(scratch.Path(), "unknown.orv");
  WriteFile(unknown, bytes);
  info = Host("info " + Quoted(unknown));
  ASSERT_EQ(0, info.exitCode) << info.err;
  for (const char* part : {"(class not loaded: kept as saved)",
                           "missing classes, 2:",
                           "(0x28bf542d, 0x27ea524f) texture map: 1 object, kept as they were",
                           "(0x28bf542d, 0x27ea524f) parameter block: 1 object,"})
    EXPECT_NE(std::string::npos, info.out.find(part)) << part << "\n" << info.out;
  TempFolder out;
  RunResult render = Host("render " + Quoted(unknown) + " --out " + Quoted(out.Path()));
  EXPECT_EQ(0, render.exitCode) << render.err;
  // The missing class is reported on the error stream although the render succeeds with exit code
  // 0.
  EXPECT_NE(std::string::npos, render.err.find("class (0x28bf542d, 0x27ea524f) is not loaded"))
      << render.err;
}

TEST_F(SceneCommandsTest, FailuresAreOneMessageAndLeaveFilesAlone) {
  WriteFile(binary, "the previous file");
  std::string broken = JoinPath(scratch.Path(), "broken.json");
  WriteFile(broken, "{\"textures\": {\"t\": {\"class\": \"NoSuchClass\"}}}");
  std::string damaged = JoinPath(scratch.Path(), "damaged.orv");
  // The explicit length keeps the embedded NULs: 8 bytes of mark, 4 more of file header, then a
  // chunk header of 2 bytes for the id and 4 for the size. The size ff ff 00 00 reads as 65535,
  // but the file ends right there, so the error names byte 12.
  WriteFile(damaged, std::string("ORVSCENE\x01\0\0\0\x01\0\xff\xff\0\0", 18));
  std::string nowhere = JoinPath(JoinPath(scratch.Path(), "no such folder"), "out.orv");

  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  };
  // Exit code 2 goes with wrong arguments, 1 with a scene that cannot be read and 4 with an output
  // that cannot be written.
  const Case cases[] = {
      {"save " + Quoted(json), 2, "usage: host save SCENE OUT"},
      {"info", 2, "usage: host info SCENE"},
      {"save " + Quoted(broken) + " " + Quoted(binary), 1, "broken.json"},
      {"save " + Quoted(json) + " " + Quoted(nowhere), 4, nowhere + ": not saved: cannot create"},
      {"info " + Quoted(damaged), 1,
       "damaged.orv: byte 12, the top level: chunk 0x0001 of 65535 bytes runs past the end of the "
       "file"},
      {"render " + Quoted(damaged), 1, "damaged.orv: byte 12"},
  };
  for (const Case& c : cases) {
    RunResult run = Host(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.args << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.message))
        << c.args << "\n  expected: " << c.message << "\n  err: " << run.err;
  }
  // The save of the broken scene named this file as its output, so its old content shows that a
  // failed load does not touch the target.
  EXPECT_EQ("the previous file", ReadBytes(binary));
}

}  // namespace
